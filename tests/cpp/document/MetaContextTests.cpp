/*
 * Checks MetaContext on its own and through a parsed document. Its constructor keeps line and byte
 * offsets and the structure name as given. It folds every outer-environment variant of the parent
 * type into "outer_environment" and passes other parent types through unchanged. The YAML field
 * query, run over a meta block's tree, yields one field per pair, whose pair, key and value text
 * is read back through the document exactly as written.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "TestFiles.h"
#include "base/utils.h"
#include "document/MetaContext.h"
#include "document/Parser.h"

// The query must be compiled against the same YAML language as the meta block trees it runs on, so
// the grammar's entry point is declared here and linked in.
extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

TEST(MetaContextTest, FoldsOuterEnvironmentParentTypes) {
  const struct {
    std::string given;
    std::string held;
  } cases[] = {
      {"fragile_outer_environment", "outer_environment"},
      {"classic_outer_environment", "outer_environment"},
      {"implicit_outer_environment", "outer_environment"},
      {"document_part", "document_part"},
      {"kobject", "kobject"},
      {"text_block", "text_block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // The YAML tree is incidental here; 3 and 40 are arbitrary offsets, checked only to be stored
    // verbatim.
    MetaContext context(testParser().parseYaml("a: b"), 3, 40, c.given, "Name");
    EXPECT_EQ(context.parentType, c.held);
    EXPECT_EQ(context.structureName, "Name");
    EXPECT_EQ(context.lineOffset, 3u);
    EXPECT_EQ(context.byteOffset, 40u);
  }
}

// The field query over each meta block, read back through the document: keys
// and values exactly as written, quotes included, within their pair.
TEST(MetaContextTest, FieldQueryFindsKeysAndValuesAsWritten) {
  auto document = documentFromText(
      ".Section Intro\n"
      "  label: sec-intro\n"
      "  title: \"Ünïcode\"\n"
      "  'quoted key': plain value\n"
      "\n"
      "Text.\n");
  const TSQueryPtr query = utils::compileQuery(tree_sitter_yaml(), "fieldQuery", MetaContext::metaFieldQueryString);

  ASSERT_EQ(document->metaBlocks.size(), 1u);
  MetaContext* context = document->metaBlocks[0].get();
  TSQueryCursorPtr cursor(ts_query_cursor_new());
  ts_query_cursor_exec(cursor.get(), query.get(), ts_tree_root_node(context->tree.get()));
  std::vector<std::tuple<std::string, std::string, std::string>> fields;
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) {
    // Every match of this query must yield a field; an empty optional would mean the query and
    // fieldOf disagree on captures.
    const std::optional<MetaContext::Field> field = MetaContext::fieldOf(query.get(), match);
    ASSERT_TRUE(field);
    // Text is read through the document with the block's context rather than from the YAML tree
    // alone, so the offset from document to block is exercised too.
    fields.emplace_back(document->getMetaNodeText(context, field->pair), document->getMetaNodeText(context, field->key),
                        document->getMetaNodeText(context, field->value));
  }
  // Fields come out in source order, and quotes around keys and values are kept.
  EXPECT_EQ(fields, (std::vector<std::tuple<std::string, std::string, std::string>>{
                        {"label: sec-intro", "label", "sec-intro"},
                        {"title: \"Ünïcode\"", "title", "\"Ünïcode\""},
                        {"'quoted key': plain value", "'quoted key'", "plain value"},
                    }));
}

}  // namespace
