#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyzer/Protocol.h"

// Converts columns between the UTF-8 bytes of the syntax trees and the UTF-16
// code units of the editor, one table per line in each direction. Rows are
// the same on both sides. The end of a line's content converts too, so that a
// range running to the end of a line ends there on both sides; any other row
// or column a table does not know is passed through unchanged, so an empty
// mapping is the identity.
class UTF8toUTF16Mapping {
 public:
  using LineTable = std::unordered_map<uint32_t, uint32_t>;

  // Discards both directions and rebuilds them from the text, split at LF
  // bytes; a CR before a LF stays on its line as an ordinary character.
  void buildMappings(const std::string& text);

  // Byte column to UTF-16 column for one line given without its LF. Every
  // byte of a character maps to the column where the character starts.
  LineTable lineUtf8ToUtf16Mapping(const std::string& line) const;

  // The length of the sequence a lead byte announces, 0 for a byte that
  // cannot lead one.
  static int utf8CharLen(unsigned char leadByte);

  // Decodes the sequence of the given length at bytePosition and advances
  // past it; continuation bytes are not verified. Returns 0 and leaves the
  // position alone for a length outside 1..4; throws std::out_of_range when
  // the sequence runs past the end of the line.
  static uint32_t utf8ToCodePoint(const std::string& line, unsigned int& bytePosition, int length);

  TSPoint utf8ToUtf16(unsigned int row, unsigned int column) const;
  TSPoint utf16ToUtf8(unsigned int row, unsigned int column) const;
  void utf8ToUtf16(Range& range) const;
  void utf8ToUtf16(Location& location) const;

  std::vector<LineTable> utf8ToUtf16Mappings;
  std::vector<LineTable> utf16ToUtf8Mappings;

 private:
  // Where a line's content ends, in bytes and in UTF-16 units; unknown for a
  // line with an invalid byte, whose columns from that byte on stay unmapped.
  struct LineEnd {
    uint32_t bytes = UINT32_MAX;
    uint32_t units = UINT32_MAX;
    bool known() const { return bytes != UINT32_MAX; }
  };
  enum class Direction { ToUtf16, ToUtf8 };

  static LineTable mapLine(const std::string& line, LineEnd* end);
  uint32_t convert(const std::vector<LineTable>& tables, unsigned int row, unsigned int column,
                   Direction direction) const;

  std::vector<LineEnd> lineEnds;
};
