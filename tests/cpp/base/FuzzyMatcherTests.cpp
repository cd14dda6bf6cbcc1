#include "base/FuzzyMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Whether the query matches the name at all.
TEST(FuzzyMatcherTest, MatchesTheQueryInOrderWithoutRegardToCase) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases{
      {"", "Section Intro", true},
      {"sec", "Section Intro", true},
      {"SECINT", "Section Intro", true},
      {"sn", "Section Intro", true},
      {"intro", "Section Intro", true},
      {"ortni", "Section Intro", false},
      {"introo", "Section Intro", false},
      {"z", "Section Intro", false},
      {"x", "", false},
      // Letters beyond ASCII, upper and lower case, and astral characters.
      {"résumé", "Section R\xC3\x89SUM\xC3\x89", true},
      {"\xCE\xB1\xCE\xB2", "Theorem \xCE\x91\xCE\x92", true},
      {"\xD0\xB4\xD0\xB0", "Section \xD0\x94\xD0\x90", true},
      {"\xF0\x9F\x98\x80", "Figure \xF0\x9F\x98\x80 smile", true},
      // One character of several bytes is not matched by the bytes of others.
      {"\xC3\xA9", "\xC3\xA8\xC2\xA9", false},
      // Stray bytes match only themselves.
      {"\xFF", "a\xFF", true},
      {"\xFF", "a\xC3\xBF", false},
  };
  for (const auto& [query, name, expected] : cases) {
    SCOPED_TRACE(query + " in " + name);
    EXPECT_EQ(FuzzyMatcher(query).score(name).has_value(), expected);
  }
}

// For each query, names in the order a writer expects them ranked: the start
// of the name, then starts of words, then contiguous runs, then the rest.
TEST(FuzzyMatcherTest, RanksPrefixesWordStartsAndRunsFirst) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"sec", {"Section Intro", "Chapter Second", "Chapter s e c", "Chapter inspect"}},
      {"intro", {"Introduction", "Section Intro", "Section In the row"}},
      {"gr", {"Theorem Growth", "Figure g-r", "Figure tiger"}},
      {"wp", {"Section WaterProof", "Section Wrap"}},
  };
  for (const auto& [query, names] : cases) {
    SCOPED_TRACE(query);
    const FuzzyMatcher matcher(query);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      SCOPED_TRACE(names[i] + " before " + names[i + 1]);
      const std::optional<int> better = matcher.score(names[i]);
      const std::optional<int> worse = matcher.score(names[i + 1]);
      ASSERT_TRUE(better && worse);
      EXPECT_GT(*better, *worse);
    }
  }
}

}  // namespace
