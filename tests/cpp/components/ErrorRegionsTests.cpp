// The table of error regions answers what descending from the root answers,
// at every point where an ERROR node starts, on broken texts of every kind.

#include "components/ErrorRegions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "GeneratedText.h"
#include "StressText.h"
#include "TestFiles.h"

namespace {

// The text with characters that break Kobu put in and taken out at random.
std::string broken(std::string text, unsigned seed) {
  std::mt19937 random(seed);
  const std::string breakers = "\".:#@ \n$%[{";
  for (int i = 0; i < 12 && !text.empty(); ++i) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
    if (random() % 2 == 0) {
      text.insert(at, 1, breakers[random() % breakers.size()]);
    } else {
      text.erase(at, 1 + random() % 3);
    }
  }
  return text;
}

// Compares the answers at every ERROR node's start; returns how many there were.
int expectSameAsDescent(const std::string& text) {
  const auto document = documentFromText(text);
  const TSNode root = ts_tree_root_node(document->tree.get());
  const ErrorRegions regions(root);
  int errors = 0;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_error(node)) {
      ++errors;
      const TSPoint at = ts_node_start_point(node);
      EXPECT_EQ(regions.lastRow(at), ErrorRegions::lastRowByDescent(root, at)) << at.row << ":" << at.column << "\n"
                                                                               << text;
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool more = false;
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor)) && ts_tree_cursor_goto_parent(&cursor)) {
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  return errors;
}

TEST(ErrorRegionsTest, AnswersAsTheDescentOnGeneratedBrokenTexts) {
  int errors = 0;
  for (unsigned seed = 0; seed < 400; ++seed) {
    GeneratedText generated(seed);
    SCOPED_TRACE(seed);
    errors += expectSameAsDescent(broken(generated.document({"a.kob"}), seed));
  }
  // The texts are broken enough to hold errors of many shapes.
  EXPECT_GT(errors, 400);
}

TEST(ErrorRegionsTest, AnswersAsTheDescentOnRepeatedConstructs) {
  int errors = 0;
  for (const StressText& stress : stress::texts()) {
    SCOPED_TRACE(stress.name);
    errors += expectSameAsDescent(stress.make(40));
  }
  EXPECT_GT(errors, 40);
}

}  // namespace
