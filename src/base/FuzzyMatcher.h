#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Matches a query against names as an editor's symbol search does: every
// character of the query appears in the name in order, not necessarily
// adjacent, without regard to case. A match scores higher when it starts the
// name, falls on the starts of words and runs contiguously, and lower for
// every character it skips; a name that does not hold the query scores
// nothing. Text is UTF-8; case is folded for ASCII, Latin-1, Greek and
// Cyrillic letters.
class FuzzyMatcher {
 public:
  explicit FuzzyMatcher(std::string_view query);

  bool matchesEverything() const { return query.empty(); }
  std::optional<int> score(std::string_view name) const;

 private:
  static std::vector<char32_t> decode(std::string_view text);
  static char32_t fold(char32_t character);

  std::vector<char32_t> query;
};
