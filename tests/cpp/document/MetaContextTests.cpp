#include <gtest/gtest.h>

#include "TestFiles.h"
#include "document/MetaContext.h"
#include "document/Parser.h"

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
    MetaContext context(Parser::getInstance()->parseYaml("a: b"), 3, 40, c.given, "Name");
    EXPECT_EQ(context.parentType, c.held);
    EXPECT_EQ(context.structureName, "Name");
    EXPECT_EQ(context.lineOffset, 3u);
    EXPECT_EQ(context.byteOffset, 40u);
  }
}

// The field query over each meta block, read back through the document: keys
// and values exactly as written, quotes included, each key before its value.
TEST(MetaContextTest, FieldQueryFindsKeysAndValuesAsWritten) {
  auto document = documentFromText(
      ".Section Intro\n"
      "  label: sec-intro\n"
      "  title: \"Ünïcode\"\n"
      "  'quoted key': plain value\n"
      "\n"
      "Text.\n");
  const std::string& queryText = MetaContext::metaFieldQueryString;
  uint32_t errorOffset = 0;
  TSQueryError error = TSQueryErrorNone;
  TSQueryPtr query(ts_query_new(tree_sitter_yaml(), queryText.data(), queryText.size(), &errorOffset, &error));
  ASSERT_NE(query, nullptr) << "error " << error << " at offset " << errorOffset;

  ASSERT_EQ(document->metaBlocks.size(), 1u);
  MetaContext* context = document->metaBlocks[0].get();
  TSQueryCursorPtr cursor(ts_query_cursor_new());
  ts_query_cursor_exec(cursor.get(), query.get(), ts_tree_root_node(context->tree.get()));
  std::vector<std::pair<std::string, std::string>> fields;
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) {
    ASSERT_EQ(match.capture_count, 2u);
    uint32_t length = 0;
    EXPECT_STREQ(ts_query_capture_name_for_id(query.get(), match.captures[0].index, &length), "key");
    EXPECT_STREQ(ts_query_capture_name_for_id(query.get(), match.captures[1].index, &length), "value");
    fields.emplace_back(document->getMetaNodeText(context, match.captures[0].node),
                        document->getMetaNodeText(context, match.captures[1].node));
  }
  EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                        {"label", "sec-intro"},
                        {"title", "\"Ünïcode\""},
                        {"'quoted key'", "plain value"},
                    }));
}

}  // namespace
