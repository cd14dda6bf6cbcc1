/*
 * Tests the protocol value types. WorkspaceEdit::add_change groups text edits into one list per
 * URI, kept in call order. A CompletionItem built from a label alone has none of its optional
 * fields set.
 */
#include <gtest/gtest.h>

#include "base/Protocol.h"

namespace {

// Collects each edit's new_text in order, so that a URI's edit list can be compared as plain
// strings.
std::vector<std::string> newTexts(const std::vector<TextEdit>& edits) {
  std::vector<std::string> texts;
  for (const TextEdit& edit : edits) texts.push_back(edit.new_text);
  return texts;
}

TEST(WorkspaceEditTest, AddChangeGroupsEditsByUriInCallOrder) {
  WorkspaceEdit edit;
  EXPECT_TRUE(edit.changes.empty());

  TextEdit first(Range({0, 0}, {0, 3}), "one");
  edit.add_change("file:///a.kob", first);
  edit.add_change("file:///b.kob", TextEdit(Range({1, 0}, {1, 1}), "two"));
  edit.add_change("file:///a.kob", TextEdit(Range({0, 0}, {0, 3}), "three"));
  // Changing the local after it was added must not reach the stored edit, since the expectation
  // below still reads "one".
  first.new_text = "changed after adding";

  // Two URIs give two keys. The second call for a.kob appends to that URI's existing list instead
  // of adding a key.
  ASSERT_EQ(edit.changes.size(), 2u);
  EXPECT_EQ(newTexts(edit.changes.at("file:///a.kob")), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(newTexts(edit.changes.at("file:///b.kob")), (std::vector<std::string>{"two"}));
  EXPECT_EQ(edit.changes.at("file:///b.kob")[0].range.start.line, 1u);
}

TEST(CompletionItemTest, LabelAloneLeavesEveryOptionalEmpty) {
  CompletionItem item("Section");
  EXPECT_EQ(item.label, "Section");
  EXPECT_FALSE(item.kind.has_value());
  EXPECT_FALSE(item.insertTextFormat.has_value());
  EXPECT_FALSE(item.insertText.has_value());
}

}  // namespace
