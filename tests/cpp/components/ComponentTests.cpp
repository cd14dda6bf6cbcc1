/*
 * Tests how a Component compiles the query table its getQueryStringByName override returns. Kobu
 * queries are recorded by name in kobuQueries, and only the others are kept compiled in queries. A
 * malformed query ends construction with an error naming it. Every component of KobuAnalyzer
 * constructs without error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "analyzer/KobuAnalyzer.h"
#include "components/Component.h"
#include "workspace/Workspace.h"

namespace {

// A component whose query table the test chooses.
class TableComponent : public Component {
 public:
  // prepareQueries runs in the constructor body, after table is initialized, because the override
  // it reads returns that member.
  explicit TableComponent(QueryTable table) : Component(unused), table(std::move(table)) { prepareQueries(); }

  const QueryTable& getQueryStringByName() const override { return table; }

  using Component::kobuQueries;
  using Component::queries;
  using Component::query;

 private:
  // One static Workspace is handed to the base constructor of every instance, and it outlives all
  // of them.
  static inline Workspace unused;
  QueryTable table;
};

TEST(ComponentTest, CompilesEveryQueryOfItsTableUnderItsName) {
  TableComponent component({
      {"blocksQuery", {tree_sitter_kobu(), "(block) @b"}},
      {"pairsQuery", {tree_sitter_yaml(), "(block_mapping_pair key: (_) @key)"}},
  });
  // Kobu queries run as walks; only the YAML one is kept compiled.
  EXPECT_EQ(component.kobuQueries.count("blocksQuery"), 1u);
  EXPECT_EQ(component.queries.size(), 1u);
  // The compiled YAML query is found by its table name and holds the single pattern written.
  EXPECT_EQ(ts_query_pattern_count(component.query("pairsQuery")), 1u);
}

TEST(ComponentTest, AMalformedQueryEndsTheConstructionNamingTheQuery) {
  const struct {
    const TSLanguage* language;
    std::string text;
    std::string message;
  } cases[] = {
      {tree_sitter_kobu(), "(block) @b\n(no_such_node) @n",
       "Error compiling query 'brokenQuery': Invalid node type at offset 12."},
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
      // Offset 12 is where "no_such_node" starts, just after the line break and "(" that follow
      // "(block) @b".
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// Two analyzers built one after the other must both compile their queries.
TEST(ComponentTest, EveryComponentOfTheAnalyzerCompilesItsQueries) {
  EXPECT_NO_THROW({
    KobuAnalyzer first;
    KobuAnalyzer second;
  });
}

}  // namespace
