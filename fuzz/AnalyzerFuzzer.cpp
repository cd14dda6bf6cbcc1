// Feeds arbitrary bytes to the engine as the text of an open document and
// runs every request on it, at positions taken from the input as well.
//
//   KOBU_BUILD_DIR=build-fuzz scripts/build -DKOBU_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   build-fuzz/AnalyzerFuzzer -max_total_time=60 -dict=fuzz/kobu.dict fuzz/corpus
//
// Inputs may grow to a megabyte (-max_len=1000000): besides libFuzzer's own
// mutations, one in four repeats a piece of the input many times over, as a
// writer's document repeats its constructs, so that costs and error recovery
// that grow with the input are reached.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "analyzer/KobuAnalyzer.h"
#include "base/utils.h"

namespace {

const char* const dialect = R"(name: fuzz
version_code: 1
version_name: one
description: d
implicit_outer_environment: quote
document_parts:
  - name: Section
    description: s
    meta_block:
      optional_fields:
        - name: label
        - name: see
          references:
            - meta_key: label
kobjects:
  - name: Theorem
    description: t
environments:
  - name: quote
    description: q
  - name: ref
    description: r
    references:
      - meta_key: label
        structure_type: document_part
  - name: code
    description: c
    fragile: true
shorthands:
  hash:
    description: h
    references:
      - meta_key: label
  at:
    description: a
    references:
      - meta_key: label
)";

struct Fixture {
  Fixture() {
    root = std::filesystem::temp_directory_path() / ("kobu-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "sub");
    std::ofstream(root / "dialect.yaml") << dialect;
    std::ofstream(root / "Kobfile") << "builder:\n  bibtex: refs.bib\n";
    std::ofstream(root / "sub" / "other.kob") << ".Section Other\n  label: other\n\nSee .ref:doc and \"x\"#doc.\n";
    std::ofstream(root / "doc.kob") << ".Section Doc\n  label: doc\n";
    analyzer.setDialect((root / "dialect.yaml").string());
    analyzer.loadWorkspace(utils::pathToUri(root));
    analyzer.setTokenTypes({"keyword", "string", "property", "comment"});
    uri = utils::pathToUri(root / "doc.kob");
  }
  std::filesystem::path root;
  KobuAnalyzer analyzer;
  std::string uri;
};

volatile std::size_t sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Fixture fixture;
  KobuAnalyzer& analyzer = fixture.analyzer;
  const TextDocumentIdentifier document(fixture.uri);
  std::string text(reinterpret_cast<const char*>(data), size);
  analyzer.documentDidChange(document, text);

  std::size_t seen = analyzer.diagnose(document).size() + analyzer.foldingRanges(document).size() +
                     analyzer.semanticTokens(document).size();
  seen += analyzer.explainSyntax(document).size() + analyzer.check(document).size() +
          analyzer.codeActions(document, Range(Position(0, 0), Position(UINT32_MAX, 0))).size();
  seen += analyzer.documentSymbols(document).size() + analyzer.documentLinks(document).size() +
          analyzer.codeLenses(document).size() +
          analyzer.inlayHints(document, Range(Position(0, 0), Position(UINT32_MAX, 0))).size() +
          analyzer.workspaceSymbols(std::string(reinterpret_cast<const char*>(data), size < 8 ? size : 8)).size();
  // Positions on the first few lines and columns, both inside and past them.
  for (uint32_t i = 0; i < 24 && i < size; ++i) {
    const Position position(data[i] % 8, data[(i * 7) % size] % 48);
    seen += analyzer.hover(TextDocumentPositionParams(document, position)).size();
    try {
      seen += analyzer.goToDefinition(DefinitionParams(document, position)).uri.size();
    } catch (const std::filesystem::filesystem_error&) {
      // An include of a file that does not exist.
    }
    seen += analyzer.references(ReferenceParams(document, position, true)).size();
    seen += analyzer.rename(RenameParams(document, position, "renamed")).changes.size();
    for (const char* trigger : {".", ":", "#", "@"}) {
      const CompletionContext context(CompletionTriggerKind::TriggerCharacter, std::string(trigger));
      seen += analyzer.complete(CompletionParams(document, position, context)).size();
    }
  }
  sink = seen;
  return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* data, std::size_t size, std::size_t maxSize,
                                              unsigned int seed) {
  std::minstd_rand random(seed);
  if (size == 0 || random() % 4 != 0) return LLVMFuzzerMutate(data, size, maxSize);
  // A piece of up to a few lines, repeated in place until the input is up to
  // a hundred times longer or reaches its limit.
  const std::size_t start = random() % size;
  const std::size_t length = 1 + random() % std::min<std::size_t>(size - start, 256);
  const std::size_t target = std::min(maxSize, size * (2 + random() % 100));
  const std::string piece(reinterpret_cast<const char*>(data) + start, length);
  const std::string tail(reinterpret_cast<const char*>(data) + start + length, size - start - length);
  std::size_t at = start + length;
  while (at + length + tail.size() <= target) {
    std::memcpy(data + at, piece.data(), length);
    at += length;
  }
  std::memcpy(data + at, tail.data(), tail.size());
  return at + tail.size();
}
