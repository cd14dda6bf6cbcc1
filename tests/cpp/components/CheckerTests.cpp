/*
 * Checks Checker::silenced, which decides whether a check's diagnostic on a line is suppressed. A
 * "kobu: ignore" comment does this at the end of that line, or as a whole line directly above it.
 * A comment naming a check silences only that check.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "components/Checker.h"
#include "document/KobuDocument.h"

namespace {

TEST(CheckerTest, ACommentOnTheLineOrAWholeCommentLineAboveSilences) {
  const struct {
    const char* name;
    std::string text;
    uint32_t line;
    bool silenced;
  } cases[] = {
      {"a comment line above", "% kobu: ignore\nA .ref:x\n", 1, true},
      {"a comment at the end of the line, naming the check", "A .ref:x % kobu: ignore broken-reference\n", 0, true},
      {"a comment naming another check", "A .ref:x % kobu: ignore unknown-field\n", 0, false},
      {"two lines above", "% kobu: ignore\n\nA .ref:x\n", 2, false},
      {"CR LF, on the last line without a line break", "A\r\n% kobu: ignore\r\nB .ref:x", 2, true},
      {"text before the comment above", "x % kobu: ignore\nB .ref:x\n", 1, false},
      {"a line past the end", "A .ref:x\n", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = documentFromText(c.text);
    // Lines are zero-based. In the CR LF case, 2 is the last line, which has no line break after
    // it.
    EXPECT_EQ(Checker::silenced(*document, c.line, "broken-reference"), c.silenced);
  }
}

}  // namespace
