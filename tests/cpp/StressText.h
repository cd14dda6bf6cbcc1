/*
 * Builds the stress documents. Each StressText pairs a name with a generator that takes a
 * repetition count and returns the whole text. repeat concatenates one fixed piece, while numbered
 * passes each index as a decimal string so that every repetition carries its own labels and keys.
 * texts holds the list in a function-local static built on first call. The twenty-megabyte stress
 * test reaches "Sections" by its index 3, so the order of the list matters.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Documents built from one construct repeated far beyond what writers write,
// each given the number of repetitions: the shapes whose costs and whose
// error recovery grow with the input. The stress test runs every request on
// them and the stress benchmark times them at two sizes.
struct StressText {
  const char* name;
  // The count is not always the number of pieces: InlineEnvironmentsOnShortLines writes n / 2
  // lines.
  std::function<std::string(std::size_t)> make;
};

// Tests name the construct.
inline void PrintTo(const StressText& text, std::ostream* out) { *out << text.name; }

namespace stress {

inline std::string repeat(const std::string& piece, std::size_t count) {
  std::string text;
  // Reserving the exact final length avoids regrowth; a zero count or an empty piece gives an
  // empty string.
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

inline std::string numbered(std::size_t count, const std::function<std::string(const std::string&)>& piece) {
  std::string text;
  // Indices run from 0 to count - 1, so a count of 3 calls the piece with "0", "1" and "2".
  for (std::size_t i = 0; i < count; ++i) text += piece(std::to_string(i));
  return text;
}

inline const std::vector<StressText>& texts() {
  // Built once on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<StressText> all = {
      {"InlineEnvironmentsOnOneLine", [](std::size_t n) { return ".Chapter E\n\nA " + repeat(".emph:w ", n) + "\n"; }},
      {"InlineEnvironmentsOpeningALine", [](std::size_t n) { return ".Chapter E\n\n" + repeat(".emph:w ", n) + "\n"; }},
      {"InlineEnvironmentsOnShortLines",
       [](std::size_t n) { return ".Chapter E\n\n" + repeat("A .emph:w and \"x\".ref.label\n", n / 2) + "\n"; }},
      {"Sections",
       [](std::size_t n) {
         return numbered(n, [](const std::string& i) {
           return ".Section S" + i + "\n  label: s" + i + "\n\nSee \"it\"#s" + i + ".\n\n\n";
         });
       }},
      {"Kobjects",
       [](std::size_t n) {
         // Each theorem carries its own label t<i> and a body that references that same label.
         return ".Chapter E\n\n\n" + numbered(n, [](const std::string& i) {
                  return ".Theorem:\n  label: t" + i + "\n\n  Body .ref:t" + i + ".\n\n\n";
                });
       }},
      {"UnclosedQuotes", [](std::size_t n) { return ".Chapter E\n\n" + repeat("Broken \"quote\n\n\n", n); }},
      {"NestedQuotes",
       [](std::size_t n) { return ".Chapter E\n\n" + repeat("\"q ", n) + "x" + repeat("\".emph", n) + "\n"; }},
      {"HashShorthandsOnOneLine", [](std::size_t n) { return ".Chapter E\n\n" + repeat("\"q\"#c ", n) + "\n"; }},
      {"HashShorthandsCutShort", [](std::size_t n) { return ".Chapter E\n\n" + repeat("A \"x\"# b\n\n\n", n); }},
      {"LongMetaBlock",
       [](std::size_t n) {
         // Numbered keys keep every field key of the block distinct.
         return ".Section S\n  label: s\n" +
                numbered(n, [](const std::string& i) { return "  key" + i + ": value " + i + "\n"; }) + "\nText.\n";
       }},
      {"DeepMetaBlock",
       [](std::size_t n) { return ".Section S\n  label: [" + repeat("[", n) + repeat("]", n) + "]\n\nText.\n"; }},
      {"DeepMetaMapping",
       [](std::size_t n) { return ".Section S\n  label: s\n  see: " + repeat("{a: ", n) + "x" + repeat("}", n) + "\n\nText.\n"; }},
      {"Includes",
       [](std::size_t n) {
         // The names run part0.kob, part1.kob and so on; the stress suite writes only part1.kob,
         // so most of them name files that are absent.
         return numbered(n, [](const std::string& i) { return ".include part" + i + ".kob\n"; }) +
                "\n.Section S\n\nText.\n";
       }},
  };
  return all;
}

}  // namespace stress
