/*
 * Tests the utils helpers. uriToPathString turns a file URI into a decoded, normalized path key
 * and throws std::invalid_argument on anything else. pathToUri escapes a path so it round-trips to
 * the same key. endsWith compares trailing bytes. compileQuery reports errors with the query's
 * name, kind and byte offset. getChild finds a node's first child of a given type. editDistance
 * counts byte edits in either direction.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TestFiles.h"
#include "base/utils.h"

// Grammar entry points with C linkage, passed to compileQuery and the component tests so queries
// can be compiled against either language.
extern "C" const TSLanguage* tree_sitter_kobu();
extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

// Every spelling of one path gives one key, and paths differing in case are
// different files.
TEST(UriToPathStringTest, DecodesAndNormalizesThePath) {
  // A trailing "%" or "%4" is kept literally, not refused. The host "localhost" is dropped, while
  // any other host stays as a prefix without a leading slash.
  const struct {
    std::string uri;
    std::string key;
  } cases[] = {
      {"file:///home/u/a.kob", "/home/u/a.kob"},
      {"file:///a%20b/C.kob", "/a b/C.kob"},
      {"file:///x%41y", "/xAy"},
      {"file:///x%", "/x%"},
      {"file:///x%4", "/x%4"},
      {"file:///%C3%89t%C3%A9.kob", "/Été.kob"},
      {"file://localhost/a/b.kob", "/a/b.kob"},
      {"file:///a/./b/../c.kob", "/a/c.kob"},
      {"file:///a//b.kob", "/a/b.kob"},
      {"file:////a/b.kob", "/a/b.kob"},
      {"file:///a/b/", "/a/b"},
      {"file:///a/%2E%2E/b.kob", "/b.kob"},
      {"file:///", "/"},
      {"file://host/p", "host/p"},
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
      // Reached only when no exception is thrown; the catch also checks the exact message.
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "URI does not start with 'file://'");
    }
  }
}

// An escape whose two characters are not both hex digits names no byte, and
// a NUL would cut the path short: both are refused.
TEST(UriToPathStringTest, RejectsMalformedEscapesAndNulBytes) {
  for (const std::string uri : {"file:///x%zz", "file:///x%4zy", "file:///x% 4y", "file:///x%-1y", "file:///x%+1y",
                                "file:///a.kob%00.txt", "file:///%00"}) {
    SCOPED_TRACE(uri);
    EXPECT_THROW(utils::uriToPathString(uri), std::invalid_argument);
  }
}

// Only letters, digits and "-._~" pass through unescaped. For example "50%off#1?" becomes
// "50%25off%231%3F", and the non-ASCII letter is escaped byte by byte.
TEST(PathToUriTest, EscapesEveryByteThatIsNotUnreserved) {
  EXPECT_EQ(utils::pathToUri("/a b/c.kob"), "file:///a%20b/c.kob");
  EXPECT_EQ(utils::pathToUri("/x/50%off#1?.kob"), "file:///x/50%25off%231%3F.kob");
  EXPECT_EQ(utils::pathToUri("/Az09-._~/é.kob"), "file:///Az09-._~/%C3%A9.kob");
}

// "/x/%41.kob" would come back as "/xA.kob" if pathToUri left "%" unescaped, so this case guards
// the escaping of "%".
TEST(PathToUriTest, RoundTripsToTheKeyOfThePath) {
  for (const std::string path : {"/home/u/a.kob", "/a b/C.kob", "/x/50%off.kob", "/x/#1.kob", "/x/why?.kob",
                                 "/x/%41.kob", "/Été/日本.kob", "/x/😀 + 'q' \"r\" [s];&=.kob"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(utils::uriToPathString(utils::pathToUri(path)), path);
  }
}

// No case folding, so ".KOB" does not match ".kob". An empty suffix matches both a non-empty and
// an empty text.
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

// Returns the runtime_error message compileQuery throws, or "no exception", so a missing throw
// fails the comparison with a readable value.
std::string compileError(const TSLanguage* language, const std::string& name, const std::string& text) {
  try {
    utils::compileQuery(language, name, text);
  } catch (const std::runtime_error& thrown) {
    return thrown.what();
  }
  return "no exception";
}

TEST(CompileQueryTest, NamesTheQueryTheKindAndTheOffset) {
  const struct {
    const TSLanguage* language;
    std::string text;
    std::string kind;
    // A byte offset into the query text. In "(document_part (no_such_node) @part)", 16 is where
    // "no_such_node" starts; for "(block" it is 6, the end of the text.
    size_t offset;
  } cases[] = {
      {tree_sitter_kobu(), "(block", "Syntax error", 6},
      {tree_sitter_kobu(), "(document_part (no_such_node) @part)", "Invalid node type", 16},
      {tree_sitter_kobu(), "(kobject nothing: (block))", "Invalid field name", 9},
      {tree_sitter_kobu(), "((block) @b (#eq? @a \"x\"))", "Invalid capture name", 19},
      // A Kobu node type is no node of the YAML grammar.
      {tree_sitter_yaml(), "(document_part) @dp", "Invalid node type", 1},
      {tree_sitter_kobu(), "(block (block_mapping_pair))", "Invalid node type", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(compileError(c.language, "brokenQuery", c.text),
              "Error compiling query 'brokenQuery': " + c.kind + " at offset " + std::to_string(c.offset) + ".");
  }
  // The same YAML query is also checked on the success path: compileQuery returns a non-null
  // query.
  EXPECT_NE(utils::compileQuery(tree_sitter_yaml(), "pairsQuery", "(block_mapping_pair key: (_) @key)"), nullptr);
}

TEST(GetChildTest, FindsTheFirstChildOfATypeNamedOrAnonymous) {
  auto document = documentFromText(workedExample);
  TSNode root = ts_tree_root_node(document->tree.get());
  // Each dereference relies on workedExample containing these children along this path.
  TSNode part = *utils::getChild(root, "document_part");
  TSNode textBlock =
      *utils::getChild(*utils::getChild(*utils::getChild(part, "document_part_body"), "block"), "text_block");

  EXPECT_EQ(document->childText(textBlock, "text"), "We measure ");
  // "." shows that anonymous node types are found by their text, just as named types are.
  EXPECT_EQ(document->childText(part, "."), ".");
  EXPECT_EQ(document->childText(part, "document_part_type"), "Section");
  EXPECT_FALSE(utils::getChild(part, "kobject").has_value());
  // childText gives "" for a missing child, and a null TSNode yields no child rather than failing.
  EXPECT_EQ(document->childText(part, "kobject"), "");
  EXPECT_FALSE(utils::getChild(TSNode{}, "text").has_value());
}

}  // namespace

// Every case runs in both orders, checking symmetry. "lable" to "label" costs 2 because a swap
// counts as two substitutions, and "ref" to "eqref" is two insertions.
TEST(EditDistanceTest, CountsTheFewestByteEdits) {
  const struct {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"", "", 0},          {"", "label", 5},        {"label", "label", 0}, {"lable", "label", 2},
      {"Sektion", "Section", 1}, {"emhp", "emph", 2}, {"ref", "eqref", 2},  {"kitten", "sitting", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utils::editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(utils::editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}
