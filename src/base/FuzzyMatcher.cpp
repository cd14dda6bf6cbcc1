#include "base/FuzzyMatcher.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int matched = 1;
constexpr int atStart = 8;
constexpr int atWordStart = 6;
constexpr int afterMatch = 5;
// What a run of skipped characters between two matches costs, however long.
constexpr int perGap = 2;
// Characters skipped before the first match cost one each, at most this
// much: a match later in a name is still a match.
constexpr int mostSkippedFirst = 3;
constexpr int none = std::numeric_limits<int>::min() / 2;

bool isAsciiAlphanumeric(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isUpper(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

// Whether a word starts at the character: after a separator, or where a
// lower-case letter turns upper-case ("camelCase").
bool startsWord(const std::vector<char32_t>& name, size_t at) {
  if (at == 0) return true;
  const char32_t previous = name[at - 1];
  if (previous < 0x80 && !isAsciiAlphanumeric(previous)) return true;
  return isUpper(name[at]) && !isUpper(previous) && previous != ' ';
}

}  // namespace

FuzzyMatcher::FuzzyMatcher(std::string_view text) : query(decode(text)) {
  for (char32_t& c : query) c = fold(c);
}

std::vector<char32_t> FuzzyMatcher::decode(std::string_view text) {
  std::vector<char32_t> decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool wellFormed = length != 0 && i + length <= text.size();
    for (size_t k = 1; wellFormed && k < length; ++k) wellFormed = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    if (!wellFormed) {
      // A stray byte stands for itself: it matches only the same byte.
      decoded.push_back(0x110000 + lead);
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    decoded.push_back(c);
    i += length;
  }
  return decoded;
}

char32_t FuzzyMatcher::fold(char32_t c) {
  if (isUpper(c)) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

std::optional<int> FuzzyMatcher::score(std::string_view text) const {
  if (query.empty()) return 0;
  const std::vector<char32_t> name = decode(text);
  std::vector<char32_t> folded(name.size());
  std::transform(name.begin(), name.end(), folded.begin(), fold);

  // Most names hold no match: test for one before scoring it.
  size_t next = 0;
  for (size_t i = 0; i < folded.size() && next < query.size(); ++i) next += folded[i] == query[next];
  if (next < query.size()) return std::nullopt;

  // best[j]: the best score of the query so far with its last character at
  // name[j]; each row reads the previous one's best at j - 1 and the best
  // of all before it, kept as a running maximum.
  std::vector<int> best(folded.size(), none);
  std::vector<int> row(folded.size(), none);
  for (size_t q = 0; q < query.size(); ++q) {
    int earlier = none;  // the best of best[k] for k < j - 1
    for (size_t j = 0; j < folded.size(); ++j) {
      if (j >= 2) earlier = std::max(earlier, best[j - 2]);
      row[j] = none;
      if (folded[j] != query[q]) continue;
      const int bonus = matched + (j == 0 ? atStart : 0) + (startsWord(name, j) ? atWordStart : 0);
      if (q == 0) {
        row[j] = bonus - std::min(static_cast<int>(j), mostSkippedFirst);
        continue;
      }
      int from = earlier == none ? none : earlier - perGap;
      if (j >= 1 && best[j - 1] != none) from = std::max(from, best[j - 1] + afterMatch);
      if (from != none) row[j] = from + bonus;
    }
    std::swap(best, row);
  }
  const int result = *std::max_element(best.begin(), best.end());
  return result == none ? std::nullopt : std::optional<int>(result);
}
