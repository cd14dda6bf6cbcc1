/*
 * Checks that Parser::parseMetas finds each meta block in a Kobu tree, tags it with its parent
 * type and structure name, and places it by line and byte offset. Parameterised cases feed whole
 * texts, including a CR LF copy of one. Each text must first parse without errors; then every
 * block's fields and YAML tree are compared. A separate test checks that extractStructureName
 * gives an empty name for nodes that are not structures, including a null node.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "document/Parser.h"

namespace {

// One expected meta block. lineOffset is the row of the line that opens the structure, i.e. the
// line just before its first field.
struct ExpectedMeta {
  std::string parentType;
  std::string structureName;
  uint32_t lineOffset;
  // The meta block starts at the first occurrence of this text.
  std::string startsAt;
};

struct MetasCase {
  std::string name;
  std::string text;
  std::vector<ExpectedMeta> metas;
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const MetasCase& c) { return out << c.name; }

// One structure of each parent kind: a part, an environment, a plain paragraph and a kobject.
// Their opening lines sit on rows 0, 3, 8 and 13, which are the lineOffsets expected below.
const std::string everyParent =
    ".Section Intro\n"
    "  label: sec-intro\n"
    "\n"
    ".note:\n"
    "  author: me\n"
    "\n"
    "  Inside note.\n"
    "\n"
    "A paragraph\n"
    "  key: value\n"
    "  other: \"x\"\n"
    "\n"
    "\n"
    ".Théorème:\n"
    "  label: thm\n"
    "\n"
    "  Body.\n";

// Puts a CR before every LF; a text that already had CR LF would come out with two CRs.
std::string withCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

const std::vector<ExpectedMeta> everyParentMetas = {
    {"document_part", "Section", 0, "\n  label: sec-intro"},
    {"outer_environment", "note", 3, "\n  author: me"},
    {"text_block", "", 8, "\n  key: value"},
    {"kobject", "Théorème", 13, "\n  label: thm"},
};

// With CR LF line ends a meta block starts at the CR, unless the text before
// it (a title, a text line) has taken the CR in.
const std::vector<ExpectedMeta> everyParentMetasWithCrLf = {
    {"document_part", "Section", 0, "\n  label: sec-intro"},
    {"outer_environment", "note", 3, "\r\n  author: me"},
    {"text_block", "", 8, "\n  key: value"},
    {"kobject", "Théorème", 13, "\r\n  label: thm"},
};

class ParseMetasTest : public testing::TestWithParam<MetasCase> {};

TEST_P(ParseMetasTest, PlacesEachMetaBlockAndNamesItsStructure) {
  const MetasCase& c = GetParam();
  Parser* parser = &testParser();
  TSTreePtr tree = parser->parseKobu(c.text);
  // A tree with errors would place meta blocks by recovery rather than by the grammar, so such a
  // fixture would test nothing.
  ASSERT_FALSE(ts_node_has_error(ts_tree_root_node(tree.get()))) << "the fixture must parse cleanly";

  std::vector<std::unique_ptr<MetaContext>> metas = parser->parseMetas(tree.get(), c.text);
  ASSERT_EQ(metas.size(), c.metas.size());
  for (size_t i = 0; i < metas.size(); ++i) {
    SCOPED_TRACE("meta block " + std::to_string(i));
    const ExpectedMeta& expected = c.metas[i];
    EXPECT_EQ(metas[i]->parentType, expected.parentType);
    EXPECT_EQ(metas[i]->structureName, expected.structureName);
    EXPECT_EQ(metas[i]->lineOffset, expected.lineOffset);
    EXPECT_EQ(metas[i]->byteOffset, c.text.find(expected.startsAt));
    ASSERT_NE(metas[i]->tree, nullptr);
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(metas[i]->tree.get())));
  }
}

// The case names become the test names, so they must stay valid identifiers for gtest.
INSTANTIATE_TEST_SUITE_P(ParserTest, ParseMetasTest,
                         testing::Values(MetasCase{"WorkedExample",
                                                   workedExample,
                                                   {{"document_part", "Section", 2, "\n  label: sec-results"},
                                                    {"kobject", "Theorem", 9, "\n  label: thm-main"}}},
                                         MetasCase{"EveryKindOfParent", everyParent, everyParentMetas},
                                         MetasCase{"EveryKindOfParentWithCrLf", withCrLf(everyParent),
                                                   everyParentMetasWithCrLf},
                                         MetasCase{"FragileOuterEnvironment",
                                                   ".Section A\n\n!code:\n  lang: py\n\n  x = 1\n",
                                                   {{"outer_environment", "code", 2, "\n  lang: py"}}},
                                         MetasCase{"NoMetaBlocks", ".Section A\n\nText.\n", {}}),
                         [](const testing::TestParamInfo<MetasCase>& info) { return info.param.name; });

TEST(ParserTest, StructureNameOfOtherNodesIsEmpty) {
  Parser* parser = &testParser();
  TSTreePtr tree = parser->parseKobu(workedExample);
  TSNode root = ts_tree_root_node(tree.get());
  EXPECT_EQ(parser->extractStructureName(root, workedExample), "");
  EXPECT_EQ(parser->extractStructureName(ts_node_named_child(root, 0), workedExample), "");
  EXPECT_EQ(parser->extractStructureName(ts_node_named_child(root, 1), workedExample), "Section");
  // A default-constructed TSNode is the null node; it must give an empty name rather than fail.
  EXPECT_EQ(parser->extractStructureName(TSNode{}, workedExample), "");
}

}  // namespace
