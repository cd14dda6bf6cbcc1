// Applies edit sequences taken from the input to a document taken from it
// too, and after each edit holds the document against a fresh parse of its
// text: tree, meta blocks, comment lines and position mapping, and its slab,
// patched now after each edit and now after several, against one taken
// whole. An edit out of range must change nothing.
//
//   KOBU_BUILD_DIR=build-fuzz scripts/build -DKOBU_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   build-fuzz/EditFuzzer -max_total_time=60 fuzz/corpus

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SlabText.h"
#include "document/KobuDocument.h"
#include "document/Parser.h"
#include "index/DocumentSlab.h"

namespace {

std::string treeString(const TSTree* tree) {
  char* text = ts_node_string(ts_tree_root_node(tree));
  std::string result = text;
  // ts_node_string returns a heap copy that the caller must release, so it is copied into a
  // std::string first and then freed.
  std::free(text);
  return result;
}

// Everything the features read of the document, in one string.
std::string snapshot(const KobuDocument& document) {
  std::ostringstream out;
  out << document.source << "\n" << treeString(document.tree.get()) << "\n";
  for (const auto& meta : document.metaBlocks) {
    out << meta->lineOffset << " " << meta->byteOffset << "-" << meta->endByte << " " << meta->headByte << " "
        << meta->parentType << " " << meta->structureName << " " << treeString(meta->tree.get()) << "\n";
  }
  for (const auto& line : document.commentLines) out << line->lineNumber << ":" << line->lineLength << " ";
  out << "\n";
  // One row per line is the break count plus one; starting at 2 also asks the mapping tables for
  // the row just past the last line. For example, "a\nb" has one break, so rows 0, 1 and 2 are
  // written.
  uint32_t rows = 2;
  for (const char c : document.source) rows += c == '\n';
  for (uint32_t row = 0; row < rows; ++row) {
    for (const uint32_t column : document.utfMappings->forwardTable(row)) out << column << ",";
    out << "|";
    for (const uint32_t column : document.utfMappings->reverseTable(row)) out << column << ",";
    out << "\n";
  }
  return out.str();
}

// Both snapshots are printed before abort so the crash report shows the difference; abort is what
// makes libFuzzer keep the input.
[[noreturn]] void fail(const char* what, const std::string& edited, const std::string& expected) {
  std::fprintf(stderr, "%s\n--- edited\n%s\n--- expected\n%s\n", what, edited.c_str(), expected.c_str());
  std::abort();
}

// Edit text is drawn from these fragments: line breaks in both styles, spaces, markup characters,
// multi-byte UTF-8 characters and whole Kobu lines.
const char* const pieces[] = {"\n", "\r\n", "  ", "\"", "%", ".", ":", "#", "@", "$", "\xC3\xA9", "\xF0\x9F\x98\x80",
                              ".Section A\n", "  label: a\n", ".Theorem:\n", "!code:\n", ".ref:a", "\n\n\n"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A single parser is built once and reused for every input and every parse within one.
  static Parser parser;
  FuzzedDataProvider input(data, size);
  KobuDocument document("edited.kob", input.ConsumeRandomLengthString(4096), parser);
  DocumentSlab slab(document);
  // The version the slab last matched; changesSince then returns every edit made since then, even
  // across steps where the slab was not patched.
  uint64_t slabVersion = document.version();
  for (int step = 0; step < 16 && input.remaining_bytes() > 0; ++step) {
    std::vector<TextEdit> edits;
    for (int count = input.ConsumeIntegralInRange(1, 3); count > 0; --count) {
      // Lines up to 40 and characters up to 60 often point past the document, which exercises the
      // out-of-range path. endLine never precedes line, but on the same line endCharacter may
      // precede character.
      const uint32_t line = input.ConsumeIntegralInRange<uint32_t>(0, 40);
      const uint32_t character = input.ConsumeIntegralInRange<uint32_t>(0, 60);
      const uint32_t endLine = line + input.ConsumeIntegralInRange<uint32_t>(0, 2);
      const uint32_t endCharacter = input.ConsumeIntegralInRange<uint32_t>(0, 60);
      std::string text = input.ConsumeBool() ? std::string(input.PickValueInArray(pieces))
                                             : input.ConsumeRandomLengthString(16);
      edits.emplace_back(Range(Position(line, character), Position(endLine, endCharacter)), std::move(text));
    }
    const std::string before = snapshot(document);
    try {
      document.applyEdits(edits, parser);
    } catch (const std::out_of_range&) {
      const std::string after = snapshot(document);
      if (after != before) fail("an edit out of range changed the document", after, before);
      continue;
    }
    // A document parsed from scratch from the edited text is the reference that the incremental
    // result must match.
    const KobuDocument fresh("fresh.kob", document.source, parser);
    const std::string edited = snapshot(document);
    const std::string expected = snapshot(fresh);
    if (edited != expected) fail("the edited document differs from a fresh parse", edited, expected);
    // Patching only on some steps means a single patch may have to cover the edits of several
    // steps at once.
    if (input.ConsumeBool()) {
      slab.apply(slab.patchFor(document, document.changesSince(slabVersion)));
      slabVersion = document.version();
      const std::string patched = slabString(slab);
      const std::string whole = slabString(DocumentSlab(fresh));
      if (patched != whole) fail("the patched slab differs from one taken whole", patched, whole);
    }
  }
  return 0;
}
