#include "document/UTF8toUTF16Mapping.h"

#include <iostream>
#include <stdexcept>

namespace {

void reportInvalidByte() { std::cerr << "Invalid UTF-8 byte encountered" << std::endl; }

}  // namespace

void UTF8toUTF16Mapping::buildMappings(const std::string& text) {
  utf8ToUtf16Mappings.clear();
  utf16ToUtf8Mappings.clear();
  lineEnds.clear();

  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    LineEnd end;
    utf8ToUtf16Mappings.push_back(mapLine(text.substr(lineStart, lineEnd - lineStart), &end));
    lineEnds.push_back(end);
    lineStart = lineEnd + 1;
  }

  utf16ToUtf8Mappings.reserve(utf8ToUtf16Mappings.size());
  for (const LineTable& forward : utf8ToUtf16Mappings) {
    LineTable& reverse = utf16ToUtf8Mappings.emplace_back();
    reverse.reserve(forward.size());
    for (auto [byteColumn, utf16Column] : forward) {
      // All bytes of a character share its column; the first byte wins.
      auto [entry, inserted] = reverse.try_emplace(utf16Column, byteColumn);
      if (!inserted && byteColumn < entry->second) entry->second = byteColumn;
    }
  }
}

UTF8toUTF16Mapping::LineTable UTF8toUTF16Mapping::lineUtf8ToUtf16Mapping(const std::string& line) const {
  return mapLine(line, nullptr);
}

UTF8toUTF16Mapping::LineTable UTF8toUTF16Mapping::mapLine(const std::string& line, LineEnd* end) {
  LineTable table;
  table.reserve(line.size());
  unsigned int position = 0;
  uint32_t utf16Column = 0;
  while (position < line.size()) {
    const unsigned int start = position;
    const int length = utf8CharLen(static_cast<unsigned char>(line[start]));
    if (length == 0) {
      // The rest of the line cannot be trusted: its columns stay unmapped.
      reportInvalidByte();
      return table;
    }
    if (start + length > line.size()) {
      // A sequence cut short by the end of the line counts as one
      // character of one UTF-16 unit, as the replacement character an
      // editor shows for it; only the bytes that are there get entries.
      reportInvalidByte();
      for (unsigned int column = start; column < line.size(); ++column) table[column] = utf16Column;
      ++utf16Column;
      break;
    }
    const uint32_t codePoint = utf8ToCodePoint(line, position, length);
    for (unsigned int column = start; column < position; ++column) table[column] = utf16Column;
    utf16Column += codePoint > 0xFFFF ? 2 : 1;
  }
  if (end != nullptr) *end = LineEnd{static_cast<uint32_t>(line.size()), utf16Column};
  return table;
}

int UTF8toUTF16Mapping::utf8CharLen(unsigned char leadByte) {
  if (leadByte < 0x80) return 1;
  if ((leadByte & 0xE0) == 0xC0) return 2;
  if ((leadByte & 0xF0) == 0xE0) return 3;
  if ((leadByte & 0xF8) == 0xF0) return 4;
  return 0;
}

uint32_t UTF8toUTF16Mapping::utf8ToCodePoint(const std::string& line, unsigned int& bytePosition, int length) {
  if (length < 1 || length > 4) return 0;
  if (bytePosition > line.size() || line.size() - bytePosition < static_cast<size_t>(length)) {
    throw std::out_of_range("UTF-8 sequence runs past the end of the line");
  }
  auto byte = [&](int k) { return static_cast<uint32_t>(static_cast<unsigned char>(line[bytePosition + k])); };
  uint32_t codePoint = 0;
  switch (length) {
    case 1:
      codePoint = byte(0);
      break;
    case 2:
      codePoint = ((byte(0) << 6) & 0x7FF) | (byte(1) & 0x3F);
      break;
    case 3:
      codePoint = ((byte(0) << 12) & 0xFFFF) | ((byte(1) << 6) & 0xFFF) | (byte(2) & 0x3F);
      break;
    case 4:
      codePoint =
          ((byte(0) << 18) & 0x1FFFFF) | ((byte(1) << 12) & 0x3FFFF) | ((byte(2) << 6) & 0xFFF) | (byte(3) & 0x3F);
      break;
  }
  bytePosition += length;
  return codePoint;
}

uint32_t UTF8toUTF16Mapping::convert(const std::vector<LineTable>& tables, unsigned int row, unsigned int column,
                                     Direction direction) const {
  if (row >= tables.size()) return column;
  const LineTable& table = tables[row];
  auto entry = table.find(column);
  if (entry != table.end()) return entry->second;
  // The end of a line's content, where ranges that run to the end of a line
  // end, converts like any column inside it.
  const LineEnd& end = lineEnds[row];
  if (direction == Direction::ToUtf16 && end.known() && column == end.bytes) return end.units;
  if (direction == Direction::ToUtf8 && end.known() && column == end.units) return end.bytes;
  return column;
}

TSPoint UTF8toUTF16Mapping::utf8ToUtf16(unsigned int row, unsigned int column) const {
  return {row, convert(utf8ToUtf16Mappings, row, column, Direction::ToUtf16)};
}

TSPoint UTF8toUTF16Mapping::utf16ToUtf8(unsigned int row, unsigned int column) const {
  return {row, convert(utf16ToUtf8Mappings, row, column, Direction::ToUtf8)};
}

void UTF8toUTF16Mapping::utf8ToUtf16(Range& range) const {
  range.start.character = utf8ToUtf16(range.start.line, range.start.character).column;
  range.end.character = utf8ToUtf16(range.end.line, range.end.character).column;
}

void UTF8toUTF16Mapping::utf8ToUtf16(Location& location) const { utf8ToUtf16(location.range); }
