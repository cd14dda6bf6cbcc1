#pragma once

#include <random>
#include <string>
#include <vector>

#include "base/Protocol.h"

// Edits as an editor sends them, drawn at random for the tests that hold an
// edited document against a fresh parse of its text: insertions and
// deletions of characters, lines, meta block lines, quotes, indentation,
// CR LF, letters outside ASCII and outside the basic plane, and comment
// lines, at any character boundary of the text.
class GeneratedEdits {
 public:
  // With wholeLines, some edits also delete, replace or copy runs of whole
  // lines.
  explicit GeneratedEdits(unsigned seed, bool wholeLines = false) : random(seed), runsOfLines(wholeLines) {}

  // One edit of the text, and the text it leaves.
  TextEdit next(std::string& text) {
    size_t start = boundary(text, pick(static_cast<int>(text.size()) + 1));
    size_t end = start;
    if (chance(45)) end = boundary(text, start + pick(chance(80) ? 4 : 40));
    std::string inserted = chance(35) && end > start ? "" : one(insertions);
    if (runsOfLines && chance(12)) {
      // Whole lines: parts, meta blocks and includes deleted, replaced or
      // moved elsewhere, across the boundaries of parts.
      start = lineStart(text, start);
      end = start;
      for (int lines = 1 + pick(12); lines > 0 && end < text.size(); --lines) {
        end = std::min(text.find('\n', end), text.size() - 1) + 1;
      }
      if (chance(50)) {
        inserted = "";
      } else if (chance(50)) {
        inserted = one(wholeLines);
      } else {
        // Lines copied from elsewhere in the text.
        const size_t from = lineStart(text, pick(static_cast<int>(text.size()) + 1));
        size_t to = from;
        for (int lines = 1 + pick(4); lines > 0 && to < text.size(); --lines) {
          to = std::min(text.find('\n', to), text.size() - 1) + 1;
        }
        inserted = text.substr(from, to - from);
      }
    }
    TextEdit edit(Range(positionOf(text, start), positionOf(text, end)), inserted);
    text.replace(start, end - start, inserted);
    return edit;
  }

  // The position of a byte offset, in rows and UTF-16 columns.
  static Position positionOf(const std::string& text, size_t offset) {
    Position position(0, 0);
    for (size_t at = 0; at < offset; ++at) {
      const unsigned char byte = static_cast<unsigned char>(text[at]);
      if (byte == '\n') {
        position = Position(position.line + 1, 0);
      } else if ((byte & 0xC0) != 0x80) {
        position.character += byte >= 0xF0 ? 2 : 1;
      }
    }
    return position;
  }

 private:
  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }
  bool chance(int percent) { return pick(100) < percent; }
  const std::string& one(const std::vector<std::string>& from) { return from[pick(static_cast<int>(from.size()))]; }

  // The nearest offset at or after the given one (within the text) where a
  // position can stand: not inside a character, nor between CR and LF.
  static size_t boundary(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    while (offset < text.size() && ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80 ||
                                    (offset > 0 && text[offset - 1] == '\r' && text[offset] == '\n'))) {
      ++offset;
    }
    return offset;
  }

  static size_t lineStart(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    const size_t previous = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    return previous == std::string::npos ? 0 : previous + 1;
  }

  std::mt19937 random;
  const bool runsOfLines;
  const std::vector<std::string> insertions{
      "x",          " ",         "\n",           "\n\n",        "\r\n",       "  ",          "\"",
      "\"q\"#",     "@",         ".",            ":",           "$",          "\xC3\xA9",    "\xF0\x9F\x98\x80",
      "% note\n",   "%",         "\n  label: x", "  see: fig\n", "label: intro", ".ref:intro", ".emph:w ",
      "\n\n.Section New\n  label: new\n\n",       ".Theorem:\n  label: thm\n\n  Body.\n", "!code:\n  raw\n",
      "\"open",     "\n\n\n",    "\t",           "-",           "\"it\"@fig",  "Sec",         "\n   "};
  const std::vector<std::string> wholeLines{
      ".Section Moved\n  label: moved\n\nText .ref:moved.\n\n", ".include other.kob\n", "\n.include other.kob\n\n",
      "  label: again\n  see: fig\n", "\n\n", ".Chapter Two\n\n.Section Inside\n\nBody.\n\n\n"};
};
