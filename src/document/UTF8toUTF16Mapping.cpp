/*
 * Keeps column tables only for lines that hold a byte of 0x80 or above, sorted by row, so that
 * lineAt can find one by binary search. buildMappings fills them from scratch, and replaceLines
 * patches a range of rows after an edit; both go through addLines, which also counts each line's
 * bytes that are not UTF-8. Lookups go through convert, which falls back to the given column
 * whenever a table is absent or too short, or holds noEntry.
 */
#include "document/UTF8toUTF16Mapping.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "base/Utf8.h"

bool UTF8toUTF16Mapping::isAscii(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void UTF8toUTF16Mapping::buildMappings(const std::string& text) {
  lines.clear();
  // A lastRow of UINT32_MAX sets no row limit, so only the text's end stops addLines.
  addLines(text, 0, 0, UINT32_MAX, lines);
  lines.shrink_to_fit();
}

void UTF8toUTF16Mapping::addLines(const std::string& text, size_t start, uint32_t row, uint32_t lastRow,
                                  std::vector<Line>& into) const {
  std::size_t lineStart = start;
  // Each pass takes one line up to but not including its LF. A final LF ends the loop without
  // adding an empty row.
  while (lineStart < text.size() && row <= lastRow) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const std::string_view line(text.data() + lineStart, lineEnd - lineStart);
    if (!isAscii(line)) {
      LineTable forward = lineUtf8ToUtf16Mapping(std::string(line));
      LineTable reverse = reverseOf(forward);
      Line& added = into.emplace_back(Line{row, std::move(forward), std::move(reverse)});
      countInvalid(line, added);
    }
    ++row;
    lineStart = lineEnd + 1;
  }
}

void UTF8toUTF16Mapping::replaceLines(const std::string& text, size_t firstLineStart, uint32_t firstRow,
                                      uint32_t oldLastRow, uint32_t newLastRow) {
  const auto byRow = [](const Line& line, uint32_t row) { return line.row < row; };
  // first is the first stored line at or after firstRow, and last is the first one after
  // oldLastRow. The lines between them are stale.
  const auto first = std::lower_bound(lines.begin(), lines.end(), firstRow, byRow);
  const auto last = std::lower_bound(first, lines.end(), oldLastRow + 1, byRow);
  // Later rows shift by newLastRow - oldLastRow: with oldLastRow 5 and newLastRow 7, row 9 becomes
  // 11. Since those rows exceed oldLastRow, the subtraction cannot wrap.
  for (auto later = last; later != lines.end(); ++later) later->row = later->row - oldLastRow + newLastRow;
  std::vector<Line> fresh;
  addLines(text, firstLineStart, firstRow, newLastRow, fresh);
  const auto at = lines.erase(first, last);
  // The fresh rows lie from firstRow to newLastRow, below every shifted row, so inserting them at
  // the gap keeps the rows sorted.
  lines.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

// Builds the tables from the given line rather than taking the stored ones. For "é", forward is
// [0,0,1] and reverse is [0,2], so column 1 gives byte 2 and column 2 gives none.
std::optional<uint32_t> UTF8toUTF16Mapping::byteColumn(std::string_view line, uint32_t utf16Column) const {
  uint32_t byte = utf16Column;
  if (!isAscii(line)) {
    const LineTable forward = lineUtf8ToUtf16Mapping(std::string(line));
    const LineTable reverse = reverseOf(forward);
    if (utf16Column < reverse.size()) {
      if (reverse[utf16Column] == noEntry) return std::nullopt;
      byte = reverse[utf16Column];
    } else if (forward.size() == line.size() + 1) {
      // The table knows the whole line: the column lies past its end.
      return std::nullopt;
    }
  }
  // Here a column equal to the line's length is its end, and it is allowed.
  if (byte > line.size()) return std::nullopt;
  return byte;
}

UTF8toUTF16Mapping::LineTable UTF8toUTF16Mapping::lineUtf8ToUtf16Mapping(const std::string& line) const {
  LineTable table;
  table.reserve(line.size() + 1);
  unsigned int position = 0;
  uint32_t utf16Column = 0;
  // For "a😀b" the table is [0,1,1,1,1,3,4]. The four bytes of the emoji share column 1, and the
  // emoji takes two units.
  while (position < line.size()) {
    const unsigned int start = position;
    const std::size_t length = Utf8::sequenceLength(line, start);
    if (length == 0) {
      // A bad byte, or the longest start of a sequence that a bad byte or the
      // line's end cuts short, reads as one replacement character.
      position += std::max<std::size_t>(1, Utf8::invalidLength(line, start));
      table.insert(table.end(), position - start, utf16Column);
      ++utf16Column;
      continue;
    }
    // The call advances position past the sequence, so position - start is its length.
    const uint32_t codePoint = utf8ToCodePoint(line, position, static_cast<int>(length));
    table.insert(table.end(), position - start, utf16Column);
    utf16Column += codePoint > 0xFFFF ? 2 : 1;
  }
  // The end entry makes the table one longer than the line.
  table.push_back(utf16Column);
  return table;
}

void UTF8toUTF16Mapping::countInvalid(std::string_view line, Line& into) {
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t bad = Utf8::invalidLength(line, at);
    if (bad == 0) {
      // Valid spots advance by the length their lead byte announces, and by at least one byte.
      at += static_cast<std::size_t>(std::max(1, utf8CharLen(static_cast<unsigned char>(line[at]))));
      continue;
    }
    // Only the first bad run of the line sets its column and value; every later run only adds to
    // the count.
    if (into.invalidBytes == 0) {
      into.firstInvalidColumn = static_cast<uint32_t>(at);
      into.firstInvalidValue = static_cast<unsigned char>(line[at]);
    }
    into.invalidBytes += static_cast<uint32_t>(bad);
    at += bad;
  }
}

std::optional<UTF8toUTF16Mapping::InvalidByte> UTF8toUTF16Mapping::firstInvalidByte() const {
  for (const Line& line : lines) {
    // Lines are sorted by row, so the first line with a count holds the text's first bad byte.
    if (line.invalidBytes > 0) return InvalidByte{TSPoint{line.row, line.firstInvalidColumn}, line.firstInvalidValue};
  }
  return std::nullopt;
}

std::size_t UTF8toUTF16Mapping::invalidByteCount() const {
  std::size_t count = 0;
  for (const Line& line : lines) count += line.invalidBytes;
  return count;
}

UTF8toUTF16Mapping::LineTable UTF8toUTF16Mapping::reverseOf(const LineTable& forward) {
  // The size is the line's UTF-16 length plus its end. Walking bytes backward lets the lowest byte
  // of each character win. For "a😀b", reverse is [0,1,noEntry,5,6].
  LineTable reverse(forward.empty() ? 0 : forward.back() + 1, noEntry);
  // Each character's starting unit maps to its first byte; the line's end, if
  // the forward table has it, maps back to it too.
  for (std::size_t byte = forward.size(); byte-- > 0;) {
    if (forward[byte] < reverse.size()) reverse[forward[byte]] = static_cast<uint32_t>(byte);
  }
  while (!reverse.empty() && reverse.back() == noEntry) reverse.pop_back();
  return reverse;
}

int UTF8toUTF16Mapping::utf8CharLen(unsigned char leadByte) {
  if (leadByte < 0x80) return 1;
  // The masks test the lead-byte patterns 110, 1110 and 11110. A continuation byte 10xxxxxx, or
  // 0xF8 and above, gives 0.
  if ((leadByte & 0xE0) == 0xC0) return 2;
  if ((leadByte & 0xF0) == 0xE0) return 3;
  if ((leadByte & 0xF8) == 0xF0) return 4;
  return 0;
}

uint32_t UTF8toUTF16Mapping::utf8ToCodePoint(const std::string& line, unsigned int& bytePosition, int length) {
  if (length < 1 || length > 4) return 0;
  // Testing bytePosition against the size first keeps the subtraction from wrapping.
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
      // Each mask drops the lead byte's marker bits after the shift. For example, C3 A9 gives
      // 0x30C0 & 0x7FF = 0xC0, OR 0x29, which is 0xE9.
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

const UTF8toUTF16Mapping::Line* UTF8toUTF16Mapping::lineAt(unsigned int row) const {
  const auto found =
      std::lower_bound(lines.begin(), lines.end(), row, [](const Line& line, unsigned int r) { return line.row < r; });
  // Null means the row has no stored table, either because the line is ASCII only or because the
  // row lies past the text.
  return found != lines.end() && found->row == row ? &*found : nullptr;
}

const UTF8toUTF16Mapping::LineTable& UTF8toUTF16Mapping::forwardTable(uint32_t row) const {
  // The static empty table lets callers get a reference when no line is stored, and it converts
  // every column to itself.
  static const LineTable none;
  const Line* line = lineAt(row);
  return line == nullptr ? none : line->forward;
}

const UTF8toUTF16Mapping::LineTable& UTF8toUTF16Mapping::reverseTable(uint32_t row) const {
  static const LineTable none;
  const Line* line = lineAt(row);
  return line == nullptr ? none : line->reverse;
}

uint32_t UTF8toUTF16Mapping::convert(const LineTable& table, unsigned int column) {
  // A column past the table, or one marked noEntry, converts to itself.
  if (column >= table.size() || table[column] == noEntry) return column;
  return table[column];
}

TSPoint UTF8toUTF16Mapping::utf8ToUtf16(unsigned int row, unsigned int column) const {
  return {row, convert(forwardTable(row), column)};
}

TSPoint UTF8toUTF16Mapping::utf16ToUtf8(unsigned int row, unsigned int column) const {
  return {row, convert(reverseTable(row), column)};
}

// Only the character columns change; each end keeps its line and is converted through that line's
// table.
void UTF8toUTF16Mapping::utf8ToUtf16(Range& range) const {
  range.start.character = convert(forwardTable(range.start.line), range.start.character);
  range.end.character = convert(forwardTable(range.end.line), range.end.character);
}
