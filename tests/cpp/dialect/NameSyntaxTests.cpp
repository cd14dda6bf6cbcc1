/*
 * Checks NameSyntax::canWrite against a table of names, each with the kind it is tried as and
 * whether a document can write it. The table's comments note where a passing name is limited to
 * one form, or why a failing one breaks.
 */
#include "dialect/NameSyntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = NameSyntax::Kind;

// One name, the kind it is tried as, and the expected answer.
struct NameCase {
  Kind kind;
  std::string name;
  bool writable;
};

TEST(NameSyntaxTest, NamesAreWritableAsTheGrammarsSay) {
  const std::vector<NameCase> cases = {
      {Kind::DocumentPartType, "Section", true},
      {Kind::DocumentPartType, "S", true},
      {Kind::DocumentPartType, "Über", true},
      {Kind::DocumentPartType, "section", false},
      {Kind::DocumentPartType, "Sec tion", false},  // a type, then the title
      {Kind::DocumentPartType, "Section2", false},
      {Kind::DocumentPartType, "", false},
      {Kind::KobjectType, "Theorem", true},
      {Kind::KobjectType, "Éloge", true},
      {Kind::KobjectType, "theorem lower", false},
      {Kind::KobjectType, "Theorem:", false},
      {Kind::KobjectType, "A\n\n.B", false},
      {Kind::EnvironmentType, "emph", true},
      {Kind::EnvironmentType, "q", true},   // only as ".q:", an outer environment
      {Kind::EnvironmentType, "x2", true},  // only as "\"text\".x2"
      {Kind::EnvironmentType, "ref-to_x", true},
      {Kind::EnvironmentType, "émph", true},  // only inside a line
      {Kind::EnvironmentType, "Emph", false},
      {Kind::EnvironmentType, "2x", false},
      {Kind::EnvironmentType, "ref.fig", false},  // a type, then its meta
      {Kind::EnvironmentType, "em ph", false},
      {Kind::EnvironmentType, "", false},
      {Kind::FragileEnvironmentType, "code", true},
      {Kind::FragileEnvironmentType, "q", true},
      {Kind::FragileEnvironmentType, "code2", false},
      {Kind::FragileEnvironmentType, "co-de", false},
      {Kind::FragileEnvironmentType, "émph", false},
      {Kind::MetaKey, "label", true},
      {Kind::MetaKey, "see also", true},
      {Kind::MetaKey, "2", true},
      {Kind::MetaKey, "\"quoted\"", true},  // documents write the quotes too
      {Kind::MetaKey, "see: also", false},
      {Kind::MetaKey, "a #b", false},
      {Kind::MetaKey, "#a", false},
      {Kind::MetaKey, "- a", false},
      {Kind::MetaKey, "a\nb", false},
      {Kind::MetaKey, "", false},
  };
  // One syntax object answers every case; the second round asks the same questions again, so an
  // answer kept from the first round that differs from a fresh one would fail.
  NameSyntax syntax;
  // Twice, so that remembered answers are checked too.
  for (int round = 0; round < 2; ++round) {
    for (const NameCase& testCase : cases) {
      // The trace shows the kind as its integer value and the name in quotes.
      SCOPED_TRACE(std::to_string(static_cast<int>(testCase.kind)) + " '" + testCase.name + "'");
      EXPECT_EQ(syntax.canWrite(testCase.kind, testCase.name), testCase.writable);
    }
  }
}

}  // namespace
