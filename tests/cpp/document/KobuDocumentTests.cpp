#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(KobuDocumentTest, ReadsTheFileByteForByte) {
  const std::string bytes = ".Section A\r\n\r\nT\xC3\xA9xt \x80 end\r\n%c\r\n";
  KobuDocument document(writeTempFile(bytes));
  EXPECT_EQ(document.source, bytes);
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(document.tree.get())), bytes.size());
  EXPECT_EQ(commentsOf(document), (Comments{{3, 3}}));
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
    document->updateSource(text);
    EXPECT_EQ(commentsOf(*document), c.comments);
  }
}

TEST(KobuDocumentTest, UpdateRebuildsEverythingFromTheNewText) {
  auto document = documentFromText(workedExample);
  ASSERT_EQ(document->metaBlocks.size(), 2u);

  std::string text = "% note\n.Chapter One\n  label: x\n\nTéxt.\n";
  const std::string expected = text;
  document->updateSource(text);

  EXPECT_TRUE(text.empty());
  EXPECT_EQ(document->source, expected);
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(document->tree.get())), expected.size());
  ASSERT_EQ(document->metaBlocks.size(), 1u);
  EXPECT_EQ(document->metaBlocks[0]->structureName, "Chapter");
  EXPECT_EQ(document->metaBlocks[0]->lineOffset, 1u);
  EXPECT_EQ(commentsOf(*document), (Comments{{0, 6}}));
  EXPECT_EQ(document->utfMappings->utf8ToUtf16Mappings.size(), 5u);
  EXPECT_EQ(document->utfMappings->utf8ToUtf16(4, 2).column, 1u);

  document->updateSource(document->source);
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
  EXPECT_TRUE(document->utfMappings->utf8ToUtf16Mappings.empty());
}

TEST(KobuDocumentTest, ReadsARegularFileThroughALink) {
  const std::filesystem::path target = writeTempFile(".Section A\n");
  const std::filesystem::path link = target.parent_path() / "link.kob";
  std::filesystem::create_symlink(target, link);
  EXPECT_EQ(KobuDocument(link).source, ".Section A\n");
}

TEST(KobuDocumentTest, UnreadableFileIsReportedAndLeavesAnEmptyDocument) {
  const std::filesystem::path folder = writeTempFile("", "unused").parent_path();
  // Opening a pipe without a writer would block for good: only regular files are read.
  ASSERT_EQ(::mkfifo((folder / "pipe.kob").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder / "pipe.kob", folder / "to-pipe.kob");
  const auto quoted = [&](const std::string& name) { return "\"" + (folder / name).string() + "\""; };
  const struct {
    std::filesystem::path path;
    std::string quoted;
  } cases[] = {
      {folder / "no \"such\" \\ file.kob", "\"" + folder.string() + "/no \\\"such\\\" \\\\ file.kob\""},
      {folder, "\"" + folder.string() + "\""},
      {folder / "pipe.kob", quoted("pipe.kob")},
      {folder / "to-pipe.kob", quoted("to-pipe.kob")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    KobuDocument document(c.path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open file: " + c.quoted + "\n");
    EXPECT_EQ(document.source, "");
    ASSERT_NE(document.tree, nullptr);
    EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(document.tree.get())), 0u);
    EXPECT_TRUE(document.metaBlocks.empty());
    EXPECT_EQ(document.documentPath, c.path);
  }
}

TEST(KobuDocumentTest, MetaContextByLineCoversEachBlocksRows) {
  auto document = documentFromText(workedExample);
  ASSERT_EQ(document->metaBlocks.size(), 2u);
  const MetaContext* section = document->metaBlocks[0].get();
  const MetaContext* theorem = document->metaBlocks[1].get();
  // Each block starts on the row of its heading and runs through the blank
  // line after it, where its YAML text ends.
  const struct {
    unsigned row;
    const MetaContext* context;
  } cases[] = {
      {0, nullptr}, {1, nullptr}, {2, section},  {3, section},  {4, section},  {5, nullptr},
      {8, nullptr}, {9, theorem}, {10, theorem}, {11, theorem}, {12, nullptr}, {1000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(document->getMetaContextByLine(c.row), c.context);
  }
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

}  // namespace
