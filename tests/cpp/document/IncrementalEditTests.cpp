// An edited document brings only what an edit reaches up to date: these
// tests hold it, after every edit of random sequences, against a document
// parsed from scratch from the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratedEdits.h"
#include "GeneratedText.h"
#include "SlabText.h"
#include "TestFiles.h"
#include "document/KobuDocument.h"
#include "document/TextChange.h"
#include "index/DocumentSlab.h"

namespace {

// ts_node_string returns a heap string that the caller must free, so it is copied into a
// std::string before free.
std::string treeString(const TSTree* tree) {
  char* text = ts_node_string(ts_tree_root_node(tree));
  std::string result = text;
  std::free(text);
  return result;
}

// What the features read of a document, part by part.
struct Snapshot {
  // Flattens into strings everything compared between an edited and a fresh document: source,
  // syntax tree, meta blocks with offsets and YAML trees, comment lines and the column mappings.
  // This way a difference shows up as a readable text diff.
  explicit Snapshot(const KobuDocument& document) : source(document.source), tree(treeString(document.tree.get())) {
    std::ostringstream out;
    for (const auto& meta : document.metaBlocks) {
      out << meta->lineOffset << " " << meta->byteOffset << "-" << meta->endByte << " head " << meta->headByte << " "
          << meta->parentType << " " << meta->structureName << " " << treeString(meta->tree.get()) << "\n";
    }
    metas = out.str();
    out.str("");
    for (const auto& line : document.commentLines) out << line->lineNumber << ":" << line->lineLength << " ";
    comments = out.str();
    out.str("");
    // One row more than the text has lines is included, so whatever the mapping gives just past
    // the last line is compared too.
    const size_t rows = static_cast<size_t>(std::count(source.begin(), source.end(), '\n')) + 2;
    for (uint32_t row = 0; row < rows; ++row) {
      for (const uint32_t column : document.utfMappings->forwardTable(row)) out << column << ",";
      out << "|";
      for (const uint32_t column : document.utfMappings->reverseTable(row)) out << column << ",";
      out << "\n";
    }
    mapping = out.str();
  }

  // Source is ASSERTed first: if the texts differ, every other part differs as a consequence and
  // would only add noise. A fatal failure here returns only from this helper, which is why callers
  // wrap it in ASSERT_NO_FATAL_FAILURE.
  void expectEqual(const Snapshot& other) const {
    ASSERT_EQ(source, other.source);
    EXPECT_EQ(tree, other.tree);
    EXPECT_EQ(metas, other.metas);
    EXPECT_EQ(comments, other.comments);
    EXPECT_EQ(mapping, other.mapping);
  }

  std::string source;
  std::string tree;
  std::string metas;
  std::string comments;
  std::string mapping;
};

void expectAsFresh(const KobuDocument& edited) {
  // The fresh document is parsed whole from the edited text with the same test parser. Its path
  // does not enter the snapshot, so the differing name does not matter.
  const KobuDocument fresh("fresh.kob", edited.source, testParser());
  Snapshot(edited).expectEqual(Snapshot(fresh));
}

TEST(IncrementalEditTest, RandomEditSequencesGiveWhatAFreshParseGives) {
  for (unsigned seed = 0; seed < 12; ++seed) {
    GeneratedText generated(seed);
    GeneratedEdits edits(seed);
    std::string text;
    for (int i = 0; i < 3; ++i) text += generated.document({"other.kob"});
    auto document = documentFromText(text);
    for (int step = 0; step < 60; ++step) {
      // next is handed the running text, and the document's source is later expected to equal it,
      // so the generated edits and the document must advance together.
      std::vector<TextEdit> batch{edits.next(text)};
      // Editors send several changes in one notification too, each against
      // the text the ones before it left.
      if (step % 7 == 0) batch.push_back(edits.next(text));
      // The batch is applied only after every edit in it has been generated against the running
      // text, which is what applyEdits must reproduce.
      document->applyEdits(batch, testParser());
      std::string described;
      for (const TextEdit& edit : batch) {
        described += " (" + std::to_string(edit.range.start.line) + ":" + std::to_string(edit.range.start.character) +
                     "-" + std::to_string(edit.range.end.line) + ":" + std::to_string(edit.range.end.character) +
                     " \"" + edit.new_text + "\")";
      }
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ":" + described);
      ASSERT_EQ(document->source, text);
      ASSERT_NO_FATAL_FAILURE(expectAsFresh(*document));
      // Stops the whole test at the first step that diverges, so one bad incremental update does
      // not cascade into failures over every later step and seed.
      if (HasFailure()) return;
    }
  }
}

// A slab patched after the edits, now after each and now after several,
// holds what one taken whole from the same syntax holds; the edits replace,
// delete and copy whole lines too: parts, meta blocks and includes.
TEST(IncrementalEditTest, PatchedSlabsHoldWhatWholeOnesHold) {
  for (unsigned seed = 0; seed < 12; ++seed) {
    GeneratedText generated(seed);
    GeneratedEdits edits(seed, true);
    std::string text;
    for (int i = 0; i < 3; ++i) text += generated.document({"other.kob"});
    auto document = documentFromText(text);
    DocumentSlab slab(*document);
    // The version at which the slab was last brought up to date; changesSince composes every
    // change after it into the patch.
    uint64_t slabVersion = document->version();
    for (int step = 0; step < 60; ++step) {
      std::vector<TextEdit> batch{edits.next(text)};
      if (step % 7 == 0) batch.push_back(edits.next(text));
      document->applyEdits(batch, testParser());
      // Skipping the patch on steps 1, 4, 7 and so on makes the next patch cover two steps' edits.
      // For example, step 1 is skipped and step 2 patches both, so composed changes reach patchFor
      // as well as single ones.
      if (step % 3 == 1) continue;
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
      // The patch is computed from the old slab and the document's composed changes, then applied
      // in place; the whole slab it is compared with is built from the document as it now stands.
      slab.apply(slab.patchFor(*document, document->changesSince(slabVersion)));
      slabVersion = document->version();
      ASSERT_EQ(slabString(slab), slabString(DocumentSlab(*document)));
    }
  }
}

// In the astral case, the four-byte character at column 9 takes UTF-16 columns 9 and 10, so the
// first edit replaces the space at column 11. The third edit then deletes both units of that
// character. The second edit turns a two-byte character into one byte without moving any column.
TEST(IncrementalEditTest, EditsApplyInOrderAgainstTheTextTheEarlierOnesLeft) {
  const struct {
    const char* name;
    std::string text;
    std::vector<TextEdit> edits;
    std::string expected;
  } cases[] = {
      {"typing", ".Section A\n\nText.\n",
       {TextEdit(Range(Position(2, 4), Position(2, 4)), "s"), TextEdit(Range(Position(2, 5), Position(2, 5)), "!")},
       ".Section A\n\nTexts!.\n"},
      {"a meta block written line by line", ".Section A\n\nText.\n",
       {TextEdit(Range(Position(0, 10), Position(0, 10)), "\n  label: a"),
        TextEdit(Range(Position(1, 10), Position(1, 10)), "\n  see: b")},
       ".Section A\n  label: a\n  see: b\n\nText.\n"},
      {"astral and combining characters", ".Section \xF0\x9F\x98\x80 A\r\n\r\nT\xC3\xA9xt.\r\n",
       {TextEdit(Range(Position(0, 11), Position(0, 12)), "B"), TextEdit(Range(Position(2, 1), Position(2, 2)), "e"),
        TextEdit(Range(Position(0, 9), Position(0, 11)), "")},
       ".Section BA\r\n\r\nText.\r\n"},
      {"lines joined across CR LF", "A\r\nB\r\nC", {TextEdit(Range(Position(0, 1), Position(2, 0)), " ")}, "A C"},
      {"the end of the text", "A", {TextEdit(Range(Position(0, 1), Position(0, 1)), "\n")}, "A\n"},
      {"no edits", "A", {}, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = documentFromText(c.text);
    document->applyEdits(c.edits, testParser());
    EXPECT_EQ(document->source, c.expected);
    expectAsFresh(*document);
  }
}

// The text has four rows, 0 to 3. Row 0 ends in CR LF after 11 UTF-16 units, and row 3, "Text.",
// has no line end. Each case names a position just outside what the text allows.
TEST(IncrementalEditTest, AnEditOutsideTheTextChangesNothing) {
  const std::string text = ".Section \xF0\x9F\x98\x80\r\n  label: a\n\nText.";
  const struct {
    const char* name;
    Range range;
  } cases[] = {
      {"a row past the last", Range(Position(4, 0), Position(4, 0))},
      {"a column past the line's end", Range(Position(3, 7), Position(3, 7))},
      {"a column past the content, on the CR", Range(Position(0, 12), Position(0, 12))},
      {"inside a surrogate pair", Range(Position(0, 10), Position(0, 10))},
      {"an end before the start", Range(Position(1, 2), Position(1, 1))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = documentFromText(text);
    const Snapshot before(*document);
    // The bad edit comes second: the first, though valid, is not applied either.
    EXPECT_THROW(document->applyEdits({TextEdit(Range(Position(3, 0), Position(3, 0)), "x"), TextEdit(c.range, "y")},
                                      testParser()),
                 std::out_of_range);
    // The whole batch leaves no trace: source, tree, meta blocks, comment lines and mapping all
    // match the snapshot taken before.
    Snapshot(*document).expectEqual(before);
  }
}

// Changes composed in turn span what each of them spans, moved by the later ones.
TEST(IncrementalEditTest, ChangesComposeAsOne) {
  const struct {
    const char* name;
    TextChange first;
    TextChange later;
    bool whole;
    uint32_t start;
    uint32_t end;
    int64_t byteDelta;
    int64_t rowDelta;
    // Defaults to 0 so the cases that do not pass a depth to span leave it out.
    uint8_t depth = 0;
  } cases[] = {
      {"the later one after", TextChange::span(10, 12, 2, 0), TextChange::span(30, 31, -4, -1), false, 10, 31, -2, -1},
      {"the later one before moves the first",
       TextChange::span(30, 35, 5, 1), TextChange::span(2, 6, 3, 0), false, 2, 38, 8, 1},
      {"the later one inside", TextChange::span(10, 20, 10, 0), TextChange::span(12, 14, 1, 0), false, 10, 21, 11, 0},
      {"the later one deletes across the end",
       TextChange::span(10, 20, 0, 0), TextChange::span(15, 15, -10, -2), false, 10, 15, -10, -2},
      {"nothing first", TextChange::nothing(), TextChange::span(3, 4, 1, 0, 2), false, 3, 4, 1, 0, 2},
      {"nothing later", TextChange::span(3, 4, 1, 0, 2), TextChange::nothing(), false, 3, 4, 1, 0, 2},
      {"a whole one", TextChange::span(3, 4, 1, 0), TextChange::everything(), true, 0, 0, 0, 0},
      // The syntax stands as it stood only as deep as both say.
      {"depths", TextChange::span(10, 12, 0, 0, 3), TextChange::span(11, 11, 0, 0, 1), false, 10, 12, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Worked case: first spans 30..35 and grows the text by 5. The later edit at 2..6 grows it by
    // 3 before that span, shifting its end to 38. The composed change therefore covers 2..38 with
    // a byte delta of 8 and a row delta of 1.
    const TextChange both = c.first.then(c.later);
    EXPECT_EQ(both.whole(), c.whole);
    // A whole-text change has no span, so only whole() is checked for it.
    if (c.whole) continue;
    EXPECT_EQ(both.start, c.start);
    EXPECT_EQ(both.end, c.end);
    EXPECT_EQ(both.byteDelta, c.byteDelta);
    EXPECT_EQ(both.rowDelta, c.rowDelta);
    EXPECT_EQ(both.depth, c.depth);
  }
}

// Comment lines in a meta block are no YAML directives: the block's fields
// stay, at their places.
TEST(IncrementalEditTest, CommentLinesInAMetaBlockKeepItsFields) {
  const struct {
    std::string text;
    uint32_t labelRow;
  } cases[] = {
      {".Chapter A\n% note\n  label: ch-a\n", 2},
      {".Chapter A\n  see: b\n% note\n  label: ch-a\n", 3},
      {".Chapter A\n  see: b\n%\n%%\n  label: ch-a\n\nText.\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto document = documentFromText(c.text);
    const DocumentSlab slab(*document);
    // Fields come from a slab built whole from the document, so the comment lines must not have
    // broken the meta block's YAML.
    const auto label = std::find_if(slab.fields.begin(), slab.fields.end(),
                                    [](const FieldSite& field) { return field.key == "label"; });
    ASSERT_NE(label, slab.fields.end());
    EXPECT_EQ(label->value, "ch-a");
    EXPECT_EQ(label->valueRange.start.line, c.labelRow);
    // Column 9 is two spaces of indent plus "label: ", so the value must not shift when comment
    // lines precede it.
    EXPECT_EQ(label->valueRange.start.character, 9u);
  }
}

}  // namespace
