// NodeQuery must find exactly what the runtime's query cursor finds, in the
// same order, for every Kobu query of the engine: checked against the query
// cursor itself on the fuzzing seeds (the grammar's corpus inputs and the
// example project), whole trees and point ranges alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "TestFiles.h"
#include "base/NodeQuery.h"
#include "components/Completer.h"
#include "components/Folder.h"
#include "components/Highlighter.h"
#include "components/Hoverer.h"
#include "components/Linter.h"
#include "components/Navigator.h"
#include "document/Parser.h"

namespace {

using Found = std::tuple<uint32_t, uint32_t, std::string, std::string, uint32_t>;

// Gathers the meta-block query and the queries of the six component tables, skipping queries
// written for other grammars.
std::vector<std::string> kobuQueries() {
  std::vector<std::string> texts{"(meta_block) @metablock"};
  for (const Component::QueryTable* table :
       {&Linter::queryStringsByName, &Folder::queryStringsByName, &Hoverer::queryStringsByName,
        &Highlighter::queryStringsByName, &Navigator::queryStringsByName, &Completer::queryStringsByName}) {
    for (const auto& [name, languageAndText] : *table) {
      if (languageAndText.first == tree_sitter_kobu()) texts.push_back(languageAndText.second);
    }
  }
  return texts;
}

std::vector<std::string> seedTexts() {
  std::vector<std::string> texts;
  // Each corpus file is read whole in binary, so its bytes reach the parser unchanged; the order
  // does not matter because every text is compared on its own.
  for (const auto& entry : std::filesystem::directory_iterator(KOBU_SOURCE_DIR "/fuzz/corpus")) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    texts.push_back(content.str());
  }
  // Long runs of siblings, which the runtime holds under hidden nodes that a
  // walk over a range skips by their lengths.
  for (const std::string piece : {".Section A\n  label: a\n\nText .ref:a here.\n\n", "one\n\n", "  .quote:\n  x\n"}) {
    std::string text;
    // Each piece is repeated 40 times, so every text holds long runs of siblings.
    for (int i = 0; i < 40; ++i) text += piece;
    texts.push_back(text);
  }
  return texts;
}

// What the query cursor finds: (start byte, end byte, type, capture, parent start byte).
std::vector<Found> byQueryCursor(const TSQuery* query, TSNode root, const TSPoint* start, const TSPoint* end) {
  std::vector<Found> found;
  TSQueryCursor* cursor = ts_query_cursor_new();
  // start and end are given together or not at all; end is read only when start is set.
  if (start != nullptr) ts_query_cursor_set_point_range(cursor, *start, *end);
  ts_query_cursor_exec(cursor, query, root);
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor, &match)) {
    // Each capture of a match becomes one record, so a pattern with several captures adds several
    // records in capture order.
    for (uint16_t i = 0; i < match.capture_count; ++i) {
      const TSNode node = match.captures[i].node;
      uint32_t length = 0;
      const char* capture = ts_query_capture_name_for_id(query, match.captures[i].index, &length);
      // The parent is recorded by its start byte, with 0 when it is null, so the parent handed to
      // NodeQuery's visitor is checked as well.
      const TSNode parent = ts_node_parent(node);
      found.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node), ts_node_type(node),
                         std::string(capture, length), ts_node_is_null(parent) ? 0 : ts_node_start_byte(parent));
    }
  }
  ts_query_cursor_delete(cursor);
  return found;
}

std::vector<Found> byNodeQuery(const NodeQuery& query, TSNode root, const TSPoint* start, const TSPoint* end) {
  std::vector<Found> found;
  const auto collect = [&](TSNode node, const std::string& capture, TSNode parent) {
    found.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node), ts_node_type(node), capture,
                       ts_node_is_null(parent) ? 0 : ts_node_start_byte(parent));
    // Returning true asks NodeQuery to go on; StopsWhenTheVisitorSaysSo covers false.
    return true;
  };
  if (start == nullptr) {
    query.forEach(root, collect);
  } else {
    query.forEach(root, *start, *end, collect);
  }
  return found;
}

TEST(NodeQueryTest, FindsWhatTheQueryCursorFinds) {
  const std::vector<std::string> texts = seedTexts();
  // Requiring more than 20 texts keeps an empty or missing corpus folder from making the
  // comparison pass with nothing checked.
  ASSERT_GT(texts.size(), 20u);
  for (const std::string& queryText : kobuQueries()) {
    SCOPED_TRACE(queryText);
    uint32_t errorOffset = 0;
    TSQueryError errorType = TSQueryErrorNone;
    // The runtime compiles the same text; its cursor gives the answer expected of NodeQuery.
    TSQueryPtr query(ts_query_new(tree_sitter_kobu(), queryText.data(), static_cast<uint32_t>(queryText.size()),
                                  &errorOffset, &errorType));
    ASSERT_TRUE(query);
    const NodeQuery nodeQuery("testedQuery", queryText);
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      const TSTreePtr tree = testParser().parseKobu(text);
      const TSNode root = ts_tree_root_node(tree.get());
      // Comparing whole vectors checks order and duplicates as well as content.
      ASSERT_EQ(byNodeQuery(nodeQuery, root, nullptr, nullptr), byQueryCursor(query.get(), root, nullptr, nullptr));
      // One byte at every place of the text and a little past its lines, and
      // the wider range that completion uses.
      const TSPoint last = ts_node_end_point(root);
      // Rows run one past the last row and columns up to 23, so ranges beyond the text's end are
      // compared too.
      for (uint32_t row = 0; row <= last.row + 1; ++row) {
        for (uint32_t column = 0; column < 24; ++column) {
          const TSPoint start{row, column};
          const TSPoint end{row, column + 1};
          ASSERT_EQ(byNodeQuery(nodeQuery, root, &start, &end), byQueryCursor(query.get(), root, &start, &end))
              << row << ":" << column;
          // The start is clamped at 0: column 1 gives 0 to 2, and column 5 gives 3 to 6.
          const TSPoint wideStart{row, column < 2 ? 0 : column - 2};
          ASSERT_EQ(byNodeQuery(nodeQuery, root, &wideStart, &end), byQueryCursor(query.get(), root, &wideStart, &end))
              << row << ":" << column;
        }
        // Ranges over several lines, as a request for a visible part asks.
        const TSPoint from{row, 3};
        // For row 4 the range runs from 4:3 to 7:0, across three line breaks.
        const TSPoint to{row + 3, 0};
        ASSERT_EQ(byNodeQuery(nodeQuery, root, &from, &to), byQueryCursor(query.get(), root, &from, &to)) << row;
      }
    }
  }
}

TEST(NodeQueryTest, StopsWhenTheVisitorSaysSo) {
  // The text holds several blocks; the visitor refuses after the first, so exactly one visit is
  // counted.
  const TSTreePtr tree = testParser().parseKobu(".S A\n\n.Def:\n\n  one\n\n\n  two\n");
  int visited = 0;
  NodeQuery("blocksQuery", "(block) @b")
      .forEach(ts_tree_root_node(tree.get()), [&](TSNode, const std::string&, TSNode) {
        ++visited;
        return false;
      });
  EXPECT_EQ(visited, 1);
}

// Each of these is refused: a pattern with a child, one with no capture, an alternation, and one
// with a predicate. Comments and several top-level patterns, as in 895, are accepted.
TEST(NodeQueryTest, RefusesPatternsOfAnyOtherForm) {
  for (const char* text :
       {"(text_block (text)) @b", "(block)", "[(block) (kobject)] @c", "((block) @b (#eq? @b \"x\"))"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(NodeQuery("otherQuery", text), std::invalid_argument);
  }
  EXPECT_NO_THROW(NodeQuery("commentedQuery", "; a comment\n(ERROR) @error\n\n(block) @b ; trailing\n"));
}

TEST(NodeQueryTest, AQueryTheGrammarRefusesIsReportedByName) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"(block", "Error compiling query 'brokenQuery': Syntax error at offset 6."},
      {"(block) @b\n(no_such_node) @n", "Error compiling query 'brokenQuery': Invalid node type at offset 12."},
      {"(kobject nothing: (block)) @k", "Error compiling query 'brokenQuery': Invalid field name at offset 9."},
  };
  // Offsets count from the start of the text: "(block" ends at 6, the bad node name follows the 11
  // bytes of "(block) @b\n", and "nothing" follows the 9 bytes of "(kobject ".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      NodeQuery("brokenQuery", c.text);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
