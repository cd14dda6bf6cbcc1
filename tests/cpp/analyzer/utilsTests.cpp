/*
 * Tests the analyzer's helper functions: turning file URIs into path keys and back, suffix checks,
 * reporting query errors, appending to a log file, and finding child nodes by type. The URI cases
 * pin the key as percent-decoded and then ASCII-lowered, and they list what is refused. The log
 * tests switch the working directory to a fresh folder in SetUp and restore it in TearDown. The
 * child lookups parse the worked example from TestFiles.h.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TestFiles.h"
#include "analyzer/utils.h"

// Declared here so that a query can be compiled against the Kobu grammar directly.
extern "C" const TSLanguage* tree_sitter_kobu();

namespace {

std::string lowered(std::string text) {
  for (char& c : text) {
    // Only A to Z are lowered, byte by byte, so a multibyte letter such as É passes through
    // unchanged, as the URI keys expect.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// %41 decodes to A and is then lowered, while a % or %4 cut short at the end is kept as written.
// With a host, the key starts at the host, with no leading slash.
TEST(UriToPathStringTest, DecodesThenLowersAsciiLetters) {
  const struct {
    std::string uri;
    std::string key;
  } cases[] = {
      {"file:///home/u/a.kob", "/home/u/a.kob"},
      {"file:///a%20b/C.kob", "/a b/c.kob"},
      {"file:///x%41y", "/xay"},
      {"file:///x%", "/x%"},
      {"file:///x%4", "/x%4"},
      {"file://host/p", "host/p"},
      {"file:///%C3%89t%C3%A9.kob", "/Été.kob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(utils::uriToPathString(c.uri), c.key);
  }
}

TEST(UriToPathStringTest, RejectsWhatIsNoFileUri) {
  for (const std::string uri : {"FILE:///x", "file:/x", "file:/", "", "/home/u/a.kob"}) {
    SCOPED_TRACE(uri);
    try {
      utils::uriToPathString(uri);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "URI does not start with 'file://'");
    }
  }
}

// An escape whose two characters are not both hex digits names no byte; it is
// refused rather than read as far as it looks like a number.
TEST(UriToPathStringTest, RejectsMalformedEscapes) {
  for (const std::string uri : {"file:///x%zz", "file:///x%4zy", "file:///x% 4y", "file:///x%-1y", "file:///x%+1y"}) {
    SCOPED_TRACE(uri);
    EXPECT_THROW(utils::uriToPathString(uri), std::invalid_argument);
  }
}

TEST(PathToUriTest, EscapesEveryByteThatIsNotUnreserved) {
  EXPECT_EQ(utils::pathToUri("/a b/c.kob"), "file:///a%20b/c.kob");
  // '%' becomes %25, '#' %23 and '?' %3F, so reading the URI back yields these characters rather
  // than escapes, fragments or queries.
  EXPECT_EQ(utils::pathToUri("/x/50%off#1?.kob"), "file:///x/50%25off%231%3F.kob");
  // A letter beyond ASCII is escaped as its UTF-8 bytes, each as %XX in upper-case hex.
  EXPECT_EQ(utils::pathToUri("/Az09-._~/é.kob"), "file:///Az09-._~/%C3%A9.kob");
}

TEST(PathToUriTest, RoundTripsToTheKeyOfThePath) {
  for (const std::string path : {"/home/u/a.kob", "/a b/C.kob", "/x/50%off.kob", "/x/#1.kob", "/x/why?.kob",
                                 "/x/%41.kob", "/Été/日本.kob", "/x/😀 + 'q' \"r\" [s];&=.kob"}) {
    SCOPED_TRACE(path);
    // The key is lowered, so the round trip returns the ASCII-lowered path, not the path itself.
    // "/x/%41.kob" checks that a literal % survives instead of decoding to A.
    EXPECT_EQ(utils::uriToPathString(utils::pathToUri(path)), lowered(path));
  }
}

// An exact byte comparison: case counts, an empty suffix always matches, and the suffix must sit
// at the very end.
TEST(EndsWithTest, ComparesTrailingBytes) {
  const struct {
    std::string text;
    std::string suffix;
    bool expected;
  } cases[] = {
      {"a.kob", ".kob", true}, {"kob", ".kob", false}, {"a.KOB", ".kob", false},
      {"a.kob", "", true},     {"", "", true},         {"a.kob.bak", ".kob", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.suffix);
    EXPECT_EQ(utils::endsWith(c.text, c.suffix), c.expected);
  }
}

// Returns the message that reportQueryError threw, or "no exception" if it returned, so a missing
// throw shows as a plain mismatch.
std::string queryErrorMessage(const std::string& name, uint32_t offset, TSQueryError error) {
  try {
    utils::reportQueryError(name, offset, error);
  } catch (const std::runtime_error& thrown) {
    return thrown.what();
  }
  return "no exception";
}

// Structure, language and none errors all fall back to the wording "Unknown error".
TEST(ReportQueryErrorTest, NamesTheQueryTheKindAndTheOffset) {
  const struct {
    TSQueryError error;
    std::string kind;
  } cases[] = {
      {TSQueryErrorSyntax, "Syntax error"},      {TSQueryErrorNodeType, "Invalid node type"},
      {TSQueryErrorField, "Invalid field name"}, {TSQueryErrorCapture, "Invalid capture name"},
      {TSQueryErrorStructure, "Unknown error"},  {TSQueryErrorLanguage, "Unknown error"},
      {TSQueryErrorNone, "Unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(queryErrorMessage("errorNodesQuery", 7, c.error),
              "Error compiling query 'errorNodesQuery': " + c.kind + " at offset 7.");
  }
}

TEST(ReportQueryErrorTest, ReportsWhatTreeSitterFindsInABrokenQuery) {
  const std::string source = "(document_part (no_such_node) @part)";
  uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  // A pattern naming a node type that the grammar lacks fails to compile; tree-sitter fills in the
  // error kind and the offset.
  TSQuery* query = ts_query_new(tree_sitter_kobu(), source.data(), source.size(), &offset, &error);
  ASSERT_EQ(query, nullptr);
  // The offset expected is where the bad name starts, found by searching the source for it.
  EXPECT_EQ(queryErrorMessage("brokenQuery", offset, error),
            "Error compiling query 'brokenQuery': Invalid node type at offset " +
                std::to_string(source.find("no_such_node")) + ".");
}

class AppendToLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    folder = writeTempFile("", "unused").parent_path();
    // appendToLogFile writes log.txt in the working directory, so each test gets a folder of its
    // own.
    std::filesystem::current_path(folder);
  }
  // Restored so that later tests do not run in a folder that TestFolder removes when the process
  // ends.
  void TearDown() override { std::filesystem::current_path(previous); }

  std::filesystem::path previous;
  std::filesystem::path folder;
};

TEST_F(AppendToLogFileTest, AppendsOneLinePerCall) {
  utils::appendToLogFile("first");
  utils::appendToLogFile("second entry");
  std::ifstream log(folder / "log.txt", std::ios::binary);
  std::stringstream content;
  content << log.rdbuf();
  EXPECT_EQ(content.str(), "first\nsecond entry\n");
}

TEST_F(AppendToLogFileTest, ReportsAFileItCannotOpenWithoutThrowing) {
  // A directory named log.txt makes opening it as a file fail, which takes the function down its
  // error path.
  std::filesystem::create_directory(folder / "log.txt");
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(utils::appendToLogFile("lost"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open log.txt for appending.\n");
}

TEST(GetChildTest, FindsTheFirstChildOfATypeNamedOrAnonymous) {
  auto document = documentFromText(workedExample);
  TSNode root = ts_tree_root_node(document->tree.get());
  // The lookups follow the worked example: the Section part, its body, the first block, then its
  // text_block.
  TSNode part = *utils::getChild(root, "document_part");
  TSNode textBlock =
      *utils::getChild(*utils::getChild(*utils::getChild(part, "document_part_body"), "block"), "text_block");

  EXPECT_EQ(utils::getChildText(textBlock, "text", document.get()), "We measure ");
  // An anonymous token is found by its literal text, here the dot that opens the part.
  EXPECT_EQ(utils::getChildText(part, ".", document.get()), ".");
  EXPECT_EQ(utils::getChildText(part, "document_part_type", document.get()), "Section");
  EXPECT_FALSE(utils::getChild(part, "kobject").has_value());
  // A child that is absent gives an empty text instead of an error.
  EXPECT_EQ(utils::getChildText(part, "kobject", document.get()), "");
  // A default-constructed TSNode is null, and getChild finds nothing in it.
  EXPECT_FALSE(utils::getChild(TSNode{}, "text").has_value());
}

}  // namespace
