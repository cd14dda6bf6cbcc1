#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Protocol.h"

// Converts columns between the UTF-8 bytes of the syntax trees and the UTF-16
// code units of the editor, one table per line in each direction. Rows are
// the same on both sides; a row or column a table does not know converts to
// itself, so an empty mapping is the identity.
//
// A table is indexed by column. A line of ASCII only converts to itself and
// keeps no table, so a document costs memory only for its other lines.
// Besides every character, a table knows the end of its line's content, so
// that a range running to the end of a line ends there on both sides.
//
// Bytes that are not UTF-8 read as editors and Python's decoder read them: a
// bad byte, or the longest start of a sequence that is cut short, is one
// replacement character of one UTF-16 unit.
class UTF8toUTF16Mapping {
 public:
  using LineTable = std::vector<uint32_t>;
  // Marks a column that has no entry, such as the second unit of a surrogate pair.
  static constexpr uint32_t noEntry = UINT32_MAX;

  // Discards both directions and rebuilds them from the text, split at LF
  // bytes; a CR before a LF stays on its line as an ordinary character.
  void buildMappings(const std::string& text);
  // After an edit replaced the rows from firstRow to oldLastRow by those from
  // firstRow to newLastRow: moves the later rows' tables and rebuilds those of
  // the new rows from the text, where row firstRow starts at byte firstLineStart.
  void replaceLines(const std::string& text, size_t firstLineStart, uint32_t firstRow, uint32_t oldLastRow,
                    uint32_t newLastRow);

  // Byte column to UTF-16 column for one line given without its LF: every
  // byte of a character maps to the column where the character starts.
  LineTable lineUtf8ToUtf16Mapping(const std::string& line) const;

  struct InvalidByte {
    TSPoint place;  // row and byte column
    unsigned char value;
  };
  // The text's first byte that is not UTF-8, and how many such bytes it
  // holds.
  std::optional<InvalidByte> firstInvalidByte() const;
  std::size_t invalidByteCount() const;

  // The length of the sequence a lead byte announces, 0 for a byte that
  // cannot lead one.
  static int utf8CharLen(unsigned char leadByte);

  // Decodes the sequence of the given length at bytePosition and advances
  // past it; continuation bytes are not verified. Returns 0 and leaves the
  // position alone for a length outside 1..4; throws std::out_of_range when
  // the sequence runs past the end of the line.
  static uint32_t utf8ToCodePoint(const std::string& line, unsigned int& bytePosition, int length);

  // The byte column that a UTF-16 column of the line (given without its line
  // break) converts to, as utf16ToUtf8 would convert it; none for a column
  // inside a character or past the line's end.
  std::optional<uint32_t> byteColumn(std::string_view line, uint32_t utf16Column) const;

  TSPoint utf8ToUtf16(unsigned int row, unsigned int column) const;
  TSPoint utf16ToUtf8(unsigned int row, unsigned int column) const;
  void utf8ToUtf16(Range& range) const;

  // Each line's tables: empty for a line of ASCII only and for a row past the
  // text.
  const LineTable& forwardTable(uint32_t row) const;
  const LineTable& reverseTable(uint32_t row) const;

 private:
  struct Line {
    uint32_t row;
    LineTable forward;
    LineTable reverse;
    // The bytes of the line that are not UTF-8, and the first of them.
    uint32_t invalidBytes = 0;
    uint32_t firstInvalidColumn = 0;
    unsigned char firstInvalidValue = 0;
  };

  static LineTable reverseOf(const LineTable& forward);
  static bool isAscii(std::string_view line);
  // Appends the tables of the rows from row on, reading the text from byte start up to lastRow.
  void addLines(const std::string& text, size_t start, uint32_t row, uint32_t lastRow, std::vector<Line>& into) const;
  static void countInvalid(std::string_view line, Line& into);
  // The tables of the row, or null for a row that has none.
  const Line* lineAt(unsigned int row) const;
  static uint32_t convert(const LineTable& table, unsigned int column);

  // The lines that hold more than ASCII, by row.
  std::vector<Line> lines;
};
