#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "TestFiles.h"
#include "document/KobuDocument.h"

namespace {

using Comments = std::vector<std::pair<uint32_t, uint32_t>>;

Comments commentsOf(const KobuDocument& document) {
  Comments comments;
  for (const auto& line : document.commentLines) comments.emplace_back(line->lineNumber, line->lineLength);
  return comments;
}

TEST(KobuDocumentTest, KeepsItsTextByteForByte) {
  const std::string bytes = ".Section A\r\n\r\nT\xC3\xA9xt \x80 end\r\n%c\r\n";
  auto document = documentFromText(bytes);
  EXPECT_EQ(document->source, bytes);
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(document->tree.get())), bytes.size());
  EXPECT_EQ(commentsOf(*document), (Comments{{3, 3}}));
}

// Dropping the syntax keeps the text and the mapping; parsing again gives
// the same tree, meta blocks and comment lines.
TEST(KobuDocumentTest, SyntaxCanBeDroppedAndParsedAgain) {
  const auto treeOf = [](const KobuDocument& document) {
    char* text = ts_node_string(ts_tree_root_node(document.tree.get()));
    const std::string tree = text;
    std::free(text);
    return tree;
  };
  auto document = documentFromText("% note\n" + workedExample);
  const std::string tree = treeOf(*document);
  document->dropSyntax();
  EXPECT_FALSE(document->hasSyntax());
  EXPECT_TRUE(document->metaBlocks.empty());
  EXPECT_TRUE(document->commentLines.empty());
  EXPECT_EQ(document->source, "% note\n" + workedExample);

  document->parse(testParser());
  ASSERT_TRUE(document->hasSyntax());
  EXPECT_EQ(treeOf(*document), tree);
  EXPECT_EQ(document->metaBlocks.size(), 2u);
  EXPECT_EQ(commentsOf(*document), (Comments{{0, 6}}));
}

TEST(KobuDocumentTest, TellsLinesEndedByCrAlone) {
  const struct {
    const char* text;
    bool crOnly;
  } cases[] = {
      {".Section A\r\rText.\r", true},
      {".Section A\r\n\r\nText.\r\n", false},
      {".Section A\n\nText\r.\n", false},
      {".Section A", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(documentFromText(c.text)->hasCrOnlyLineEnds(), c.crOnly);
  }
}

// One document goes through every text in turn, so each case also checks that
// an update drops the comment lines of the text before.
TEST(KobuDocumentTest, FindsCommentLinesByTheirFirstByte) {
  const struct {
    std::string text;
    Comments comments;
  } cases[] = {
      {"%abcde\n", {{0, 6}}}, {"  %abcde\n", {}},    {"%x\r\nText %not\r\n%\r\n", {{0, 3}, {2, 2}}},
      {"a\n%b", {{1, 2}}},    {"\n\n%\n", {{2, 1}}}, {"", {}},
  };
  auto document = documentFromText("%first\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string text = c.text;
    document->updateSource(text, testParser());
    EXPECT_EQ(commentsOf(*document), c.comments);
  }
}

TEST(KobuDocumentTest, UpdateRebuildsEverythingFromTheNewText) {
  auto document = documentFromText(workedExample);
  ASSERT_EQ(document->metaBlocks.size(), 2u);

  std::string text = "% note\n.Chapter One\n  label: x\n\nTéxt.\n";
  const std::string expected = text;
  document->updateSource(text, testParser());

  EXPECT_TRUE(text.empty());
  EXPECT_EQ(document->source, expected);
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(document->tree.get())), expected.size());
  ASSERT_EQ(document->metaBlocks.size(), 1u);
  EXPECT_EQ(document->metaBlocks[0]->structureName, "Chapter");
  EXPECT_EQ(document->metaBlocks[0]->lineOffset, 1u);
  EXPECT_EQ(commentsOf(*document), (Comments{{0, 6}}));
  EXPECT_EQ(document->utfMappings->utf8ToUtf16(4, 2).column, 1u);

  document->updateSource(document->source, testParser());
  EXPECT_EQ(document->source, expected);
}

TEST(KobuDocumentTest, EmptyTextHasAnEmptyTreeAndNothingElse) {
  auto document = documentFromText("");
  ASSERT_NE(document->tree, nullptr);
  TSNode root = ts_tree_root_node(document->tree.get());
  EXPECT_EQ(ts_node_start_byte(root), 0u);
  EXPECT_EQ(ts_node_end_byte(root), 0u);
  EXPECT_TRUE(document->metaBlocks.empty());
  EXPECT_TRUE(document->commentLines.empty());
  EXPECT_EQ(document->utfMappings->utf16ToUtf8(0, 3).column, 3u);
}

TEST(KobuDocumentTest, SubstrCutsAtTheEndAndRefusesAStartBeyondIt) {
  auto document = documentFromText("0123456789");
  const struct {
    unsigned start;
    unsigned end;
    std::optional<std::string> text;
  } cases[] = {
      {0, 3, "012"}, {7, 100, "789"}, {10, 12, ""}, {5, 3, ""}, {11, 12, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    if (c.text) {
      EXPECT_EQ(document->substr(c.start, c.end), *c.text);
    } else {
      EXPECT_THROW(document->substr(c.start, c.end), std::out_of_range);
    }
  }
}


// A text whose parse runs past the parser's budget leaves the document at its
// last text that parsed, or empty when it had none; the next text that parses
// takes over.
TEST(KobuDocumentTest, ATextBeyondTheParseBudgetKeepsTheLastGoodState) {
  const std::string good = ".Section A\n  label: a\n\nText.\n";
  // Small texts stay within the base of this budget; the long one does not.
  Parser parser(30, 0);
  std::string hopeless = std::string(".Section B\n\n") + std::string(20'000, '"') + "\n";
  ASSERT_THROW(parser.parseKobu(hopeless), Parser::OverBudget);

  KobuDocument fresh(writeTempFile(hopeless), hopeless, parser);
  EXPECT_TRUE(fresh.parseStopped());
  EXPECT_EQ(fresh.source, "");
  ASSERT_TRUE(fresh.hasSyntax());

  KobuDocument document(writeTempFile(good), good, parser);
  EXPECT_FALSE(document.parseStopped());
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "syntax dropped first" : "syntax kept");
    if (dropped) document.dropSyntax();
    std::string text = hopeless;
    document.updateSource(text, parser);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(document.parseStopped());
    EXPECT_EQ(document.source, good);
    ASSERT_TRUE(document.hasSyntax());
    EXPECT_EQ(document.metaBlocks.size(), 1u);
  }
  // The parser goes on from a fresh start.
  std::string next = ".Section C\n\nOther.\n";
  document.updateSource(next, parser);
  EXPECT_FALSE(document.parseStopped());
  EXPECT_EQ(document.source, ".Section C\n\nOther.\n");
  EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(document.tree.get())));
}

// Some broken texts make the runtime's recovery grow with all the text it
// has skipped: includes among parts took seconds at 100 KB and minutes at
// 400 KB. The parse's time stops them. The budget here is ten times what a
// text of sections of the same size takes on this build and machine: the
// runaway text takes far more, and the sections parse.
TEST(KobuDocumentTest, AParseThatRunsAwayIsStoppedByItsTime) {
  std::string sections;
  std::string includesAmongParts;
  for (int i = 0; i < 5'000; ++i) {
    sections += ".Section S" + std::to_string(i) + "\n  label: s" + std::to_string(i) + "\n\nText.\n\n\n";
  }
  for (int i = 0; i < 8'000; ++i) includesAmongParts += ".include a.kob\n.Section B\n";
  Parser timing;
  const auto start = std::chrono::steady_clock::now();
  timing.parseKobu(sections);
  const auto perByte = (std::chrono::steady_clock::now() - start) * 10 / static_cast<int64_t>(sections.size());

  Parser parser(Parser::defaultBudgetBase, Parser::defaultBudgetPerByte, std::chrono::nanoseconds(0), perByte);
  EXPECT_THROW(parser.parseKobu(includesAmongParts), Parser::OverBudget);
  EXPECT_NO_THROW(parser.parseKobu(sections));
}

}  // namespace
