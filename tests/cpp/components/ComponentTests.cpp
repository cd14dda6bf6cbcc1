#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "analyzer/KobuAnalyzer.h"
#include "components/Component.h"

namespace {

// A component whose query table the test chooses.
class TableComponent : public Component {
 public:
  explicit TableComponent(QueryTable table) : Component(nullptr), table(std::move(table)) { prepareQueries(); }

  const QueryTable& getQueryStringByName() const override { return table; }

  using Component::queries;
  using Component::query;

 private:
  QueryTable table;
};

TEST(ComponentTest, CompilesEveryQueryOfItsTableUnderItsName) {
  TableComponent component({
      {"blocksQuery", {tree_sitter_kobu(), "(block) @b"}},
      {"pairsQuery", {tree_sitter_yaml(), "(block_mapping_pair key: (_) @key)"}},
  });
  EXPECT_EQ(component.queries.size(), 2u);
  EXPECT_EQ(ts_query_capture_count(component.query("blocksQuery")), 1u);
  EXPECT_EQ(ts_query_pattern_count(component.query("pairsQuery")), 1u);
}

TEST(ComponentTest, AMalformedQueryEndsTheConstructionNamingTheQuery) {
  const struct {
    const TSLanguage* language;
    std::string text;
    std::string message;
  } cases[] = {
      {tree_sitter_kobu(), "(block", "Error compiling query 'brokenQuery': Syntax error at offset 6."},
      {tree_sitter_kobu(), "(block) @b\n(no_such_node) @n",
       "Error compiling query 'brokenQuery': Invalid node type at offset 12."},
      {tree_sitter_kobu(), "(kobject nothing: (block))",
       "Error compiling query 'brokenQuery': Invalid field name at offset 9."},
      {tree_sitter_kobu(), "((block) @b (#eq? @a \"x\"))",
       "Error compiling query 'brokenQuery': Invalid capture name at offset 19."},
      // A Kobu node type is no node of the YAML grammar.
      {tree_sitter_yaml(), "(document_part) @dp",
       "Error compiling query 'brokenQuery': Invalid node type at offset 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The good query beside it is compiled and released with the failed construction.
      TableComponent component(
          {{"goodQuery", {tree_sitter_kobu(), "(block) @b"}}, {"brokenQuery", {c.language, c.text}}});
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(ComponentTest, EveryComponentOfTheAnalyzerCompilesItsQueries) {
  EXPECT_NO_THROW({
    KobuAnalyzer first;
    KobuAnalyzer second;
  });
}

}  // namespace
