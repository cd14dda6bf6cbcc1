/*
 * Checks that UTF8toUTF16Mapping, after buildMappings has run over a text, maps each line's byte
 * columns to UTF-16 columns and back. The tests read each line's forward and reverse tables
 * directly and convert single points and ranges through a parameterized suite. They also check how
 * invalid or truncated sequences are sized and counted, and test the lead-byte and decoding
 * helpers on their own. One test compares every table with a fixture file of expected offsets.
 * Mappings are built with standard error captured, and some tests require that the capture stays
 * empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "document/UTF8toUTF16Mapping.h"

namespace {

using LineTable = UTF8toUTF16Mapping::LineTable;

// a (byte 0), é (bytes 1-2), 😀 (bytes 3-6, two UTF-16 units), b (byte 7).
const std::string exampleLine = "aé😀b";

// Builds a mapping with standard error captured and then discarded, so nothing buildMappings
// prints reaches the test log.
UTF8toUTF16Mapping mappingOf(const std::string& text) {
  UTF8toUTF16Mapping mapping;
  testing::internal::CaptureStderr();
  mapping.buildMappings(text);
  testing::internal::GetCapturedStderr();
  return mapping;
}

// The reverse-table value for a UTF-16 column at which no character starts, such as the second
// unit of a surrogate pair.
constexpr uint32_t none = UTF8toUTF16Mapping::noEntry;

// Indexed by column; the last entry is the end of the line.
TEST(UTF8toUTF16MappingTest, ExampleLineTables) {
  UTF8toUTF16Mapping mapping = mappingOf(exampleLine);
  // There is one entry per byte plus one for the end. Bytes 1-2 (é) map to unit 1, bytes 3-6 (😀)
  // to unit 2, b at byte 7 to unit 4, and the end at byte 8 to unit 5. The reverse table has one
  // entry per unit: unit 3, the low surrogate, has none.
  const LineTable forward{0, 1, 1, 2, 2, 2, 2, 4, 5};
  EXPECT_EQ(mapping.lineUtf8ToUtf16Mapping(exampleLine), forward);
  EXPECT_EQ(mapping.forwardTable(0), forward);
  EXPECT_EQ(mapping.reverseTable(0), (LineTable{0, 1, 3, none, 7, 8}));
}

TEST(UTF8toUTF16MappingTest, AsciiLinesKeepNoTable) {
  // The rows are "plain", the example line, "", "also plain\r" and the empty row after the final
  // line feed. Only row 1 has bytes of 0x80 or above.
  UTF8toUTF16Mapping mapping = mappingOf("plain\n" + exampleLine + "\n\nalso plain\r\n");
  EXPECT_TRUE(mapping.forwardTable(0).empty());
  EXPECT_FALSE(mapping.forwardTable(1).empty());
  EXPECT_TRUE(mapping.forwardTable(2).empty());
  EXPECT_TRUE(mapping.reverseTable(3).empty());
  EXPECT_TRUE(mapping.forwardTable(4).empty());
  // On a row without a table the column passes through unchanged; 11 is the end of "also plain\r".
  EXPECT_EQ(mapping.utf8ToUtf16(3, 11).column, 11u);
}

enum class Direction { ToUtf16, ToUtf8 };

// One conversion: the row and column to convert, the direction, and the column expected back;
// `name` also names the generated test.
struct ConversionCase {
  std::string name;
  std::string text;
  Direction direction;
  unsigned row;
  unsigned column;
  unsigned expected;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const ConversionCase& c) { return out << c.name; }

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ConvertsTheColumnAndKeepsTheRow) {
  const ConversionCase& c = GetParam();
  UTF8toUTF16Mapping mapping = mappingOf(c.text);
  TSPoint point =
      c.direction == Direction::ToUtf16 ? mapping.utf8ToUtf16(c.row, c.column) : mapping.utf16ToUtf8(c.row, c.column);
  // Conversion only ever changes the column, whichever table it uses.
  EXPECT_EQ(point.row, c.row);
  EXPECT_EQ(point.column, c.expected);
}

// Row 1 is the example line; row 2 is the empty row after the final line feed.
const std::string secondLine = "x\n" + exampleLine + "\n";
// The carriage return counts as a column. Row 0 "é\r" has é at bytes 0-1 (unit 0), \r at byte 2
// (unit 1) and its end at byte 3 (unit 2).
const std::string crLfLines = "é\r\nb\r\n";
// é, the invalid byte 0x80 (one unit), then b and é; ü on the next line.
const std::string invalidByteLines = std::string("é\x80") + "bé\nü";
// a, b, 0x80, c, d; é on the next line.
const std::string asciiInvalidByteLines = std::string("ab\x80") + "cd\né";
// é, then a lead byte announcing three bytes where the line ends.
const std::string truncatedLines = "é\xE2\nb";
// a, then the first three of the four bytes of 😀.
const std::string truncatedEmoji = "a\xF0\x9F\x98";

using D = Direction;

// A column exactly at the line's end is converted (8 to 5, 5 to 8), while one past it passes
// through unchanged (9 and 6). A bad byte is one unit: in "é\x80bé", 0x80 at byte 2 is unit 1 and
// b at byte 3 is unit 2. The cut "\xF0\x9F\x98" after a is one unit, so its last byte 3 maps to 1
// and unit 2 maps back to byte 4.
INSTANTIATE_TEST_SUITE_P(
    UTF8toUTF16MappingTest, ConversionTest,
    testing::Values(ConversionCase{"SecondByteOfTwoByteChar", exampleLine, D::ToUtf16, 0, 2, 1},
                    ConversionCase{"LastByteOfEmoji", exampleLine, D::ToUtf16, 0, 6, 2},
                    ConversionCase{"CharAfterEmoji", exampleLine, D::ToUtf16, 0, 7, 4},
                    ConversionCase{"ByteColumnAtLineEnd", exampleLine, D::ToUtf16, 0, 8, 5},
                    ConversionCase{"ByteColumnPastLineEnd", exampleLine, D::ToUtf16, 0, 9, 9},
                    ConversionCase{"StartOfEmoji", exampleLine, D::ToUtf8, 0, 2, 3},
                    ConversionCase{"SecondUnitOfSurrogatePair", exampleLine, D::ToUtf8, 0, 3, 3},
                    ConversionCase{"Utf16ColumnAtLineEnd", exampleLine, D::ToUtf8, 0, 5, 8},
                    ConversionCase{"Utf16ColumnPastLineEnd", exampleLine, D::ToUtf8, 0, 6, 6},
                    ConversionCase{"AsciiLine", "hello", D::ToUtf16, 0, 3, 3},
                    ConversionCase{"AsciiLineBack", "hello", D::ToUtf8, 0, 4, 4},
                    ConversionCase{"LaterRowUsesItsOwnTable", secondLine, D::ToUtf16, 1, 7, 4},
                    ConversionCase{"LaterRowBack", secondLine, D::ToUtf8, 1, 4, 7},
                    ConversionCase{"RowAfterFinalLineFeed", secondLine, D::ToUtf16, 2, 5, 5},
                    ConversionCase{"RowAfterFinalLineFeedBack", secondLine, D::ToUtf8, 2, 5, 5},
                    ConversionCase{"EmptyLineBetweenLineFeeds", "é\n\né", D::ToUtf16, 2, 1, 0},
                    ConversionCase{"EmptyText", "", D::ToUtf16, 0, 4, 4},
                    ConversionCase{"CarriageReturnIsAColumn", crLfLines, D::ToUtf16, 0, 2, 1},
                    ConversionCase{"CarriageReturnBack", crLfLines, D::ToUtf8, 0, 1, 2},
                    ConversionCase{"LineEndIsAfterTheCarriageReturn", crLfLines, D::ToUtf16, 0, 3, 2},
                    ConversionCase{"CarriageReturnOnNextRow", crLfLines, D::ToUtf16, 1, 1, 1},
                    ConversionCase{"BeforeInvalidByte", invalidByteLines, D::ToUtf16, 0, 1, 0},
                    ConversionCase{"InvalidByte", invalidByteLines, D::ToUtf16, 0, 2, 1},
                    ConversionCase{"AfterInvalidByte", invalidByteLines, D::ToUtf16, 0, 3, 2},
                    ConversionCase{"AfterInvalidByteBack", invalidByteLines, D::ToUtf8, 0, 2, 3},
                    ConversionCase{"LineEndAfterInvalidByte", invalidByteLines, D::ToUtf16, 0, 6, 4},
                    // A bad continuation byte ends the sequence before it:
                    // the cut sequence is one unit, the byte after it another.
                    ConversionCase{"BadContinuation", "\xE2\x82(x", D::ToUtf16, 0, 2, 1},
                    ConversionCase{"AfterBadContinuation", "\xE2\x82(x", D::ToUtf16, 0, 3, 2},
                    ConversionCase{"AfterBadContinuationBack", "\xE2\x82(x", D::ToUtf8, 0, 2, 3},
                    // Overlong forms and surrogates are a bad byte each.
                    ConversionCase{"OverlongSlash", "\xC0\xAFx", D::ToUtf16, 0, 2, 2},
                    ConversionCase{"EncodedSurrogate", "\xED\xA0\x80x", D::ToUtf16, 0, 3, 3},
                    ConversionCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80x", D::ToUtf16, 0, 4, 4},
                    ConversionCase{"LineAfterInvalidByte", invalidByteLines, D::ToUtf16, 1, 1, 0},
                    // A sequence cut short by the line's end counts as one UTF-16 unit.
                    ConversionCase{"TruncatedLeadByte", truncatedLines, D::ToUtf16, 0, 2, 1},
                    ConversionCase{"TruncatedLeadByteBack", truncatedLines, D::ToUtf8, 0, 1, 2},
                    ConversionCase{"LineEndAfterTruncatedLeadByte", truncatedLines, D::ToUtf16, 0, 3, 2},
                    ConversionCase{"LineAfterTruncatedLeadByte", truncatedLines, D::ToUtf16, 1, 0, 0},
                    ConversionCase{"LineAfterTruncatedPair", "\xE2\x82\né", D::ToUtf16, 1, 1, 0},
                    ConversionCase{"TruncatedEmojiLastByte", truncatedEmoji, D::ToUtf16, 0, 3, 1},
                    ConversionCase{"LineEndAfterTruncatedEmojiBack", truncatedEmoji, D::ToUtf8, 0, 2, 4}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// Bad bytes are found where they stand, and counted, without a word on the
// standard error stream.
TEST(UTF8toUTF16MappingTest, FindsTheFirstInvalidByteAndCountsThem) {
  // Each case gives the expected first bad byte as a (row, byte column) point, its value, and the
  // total count. The count is of bytes, not sequences. In the fourth case, the cut E2 82 on row 1
  // adds two, FF one, F8 one and the final E2 82 two, making six.
  const struct {
    std::string text;
    std::optional<TSPoint> first;
    unsigned char value;
    std::size_t count;
  } cases[] = {
      {exampleLine + "\n" + exampleLine, std::nullopt, 0, 0},
      {asciiInvalidByteLines, TSPoint{0, 2}, 0x80, 1},
      {truncatedLines, TSPoint{0, 2}, 0xE2, 1},
      {"ok\n\xE2\x82(\xFF\n\xF8x\n\xE2\x82", TSPoint{1, 0}, 0xE2, 6},
      {"\xC3\xA9\xED\xA0\x80", TSPoint{0, 2}, 0xED, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    UTF8toUTF16Mapping mapping;
    testing::internal::CaptureStderr();
    mapping.buildMappings(c.text);
    // Finding bad bytes must not write to standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto first = mapping.firstInvalidByte();
    // This asserts rather than expects, so that c.first is never dereferenced when it is empty.
    ASSERT_EQ(first.has_value(), c.first.has_value());
    if (first) {
      EXPECT_EQ(first->place.row, c.first->row);
      EXPECT_EQ(first->place.column, c.first->column);
      EXPECT_EQ(first->value, c.value);
    }
    EXPECT_EQ(mapping.invalidByteCount(), c.count);
  }
}

TEST(UTF8toUTF16MappingTest, AnInvalidByteIsOneUnitOfItsLinesTable) {
  UTF8toUTF16Mapping mapping = mappingOf(asciiInvalidByteLines);
  // Row 0 gets an identity-looking table, because 0x80 is one unit. It is still kept, since the
  // row is not pure ASCII; row 1 "é" maps bytes 0-1 to unit 0.
  EXPECT_EQ(mapping.forwardTable(0), (LineTable{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mapping.forwardTable(1), (LineTable{0, 0, 1}));
}

TEST(UTF8toUTF16MappingTest, ConvertsRangeEndsWithTheirOwnRows) {
  UTF8toUTF16Mapping mapping = mappingOf(exampleLine + "\n😀x");
  // Byte 7 of row 0 is b, at unit 4. Byte 4 of row 1 "😀x" is x, at unit 2 by that row's own table.
  Range range({0, 7}, {1, 4});
  mapping.utf8ToUtf16(range);
  EXPECT_EQ(range.start.line, 0u);
  EXPECT_EQ(range.start.character, 4u);
  EXPECT_EQ(range.end.line, 1u);
  EXPECT_EQ(range.end.character, 2u);
}

TEST(UTF8toUTF16MappingTest, LeadByteLengths) {
  // utf8CharLen judges the lead byte alone: 0xC0 reports 2 and 0xF5-0xF7 report 4. The
  // OverlongSlash and PastTheLastCodePoint cases show that such sequences still end up as bad
  // bytes.
  const struct {
    unsigned char byte;
    int length;
  } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
               {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFF, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(UTF8toUTF16Mapping::utf8CharLen(c.byte), c.length);
  }
}

TEST(UTF8toUTF16MappingTest, DecodesCodePointsWithinTheLine) {
  // Decoding starts at `position`, which starts at 1 past the "x", and moves it on by `length` on
  // success. A length of 5, which no lead byte gives, yields 0 and leaves the position at 1.
  const struct {
    std::string line;
    int length;
    uint32_t codePoint;
    unsigned advancedTo;
  } cases[] = {
      {"xA", 1, 0x41, 2},
      {"x\xC3\xA9", 2, 0xE9, 3},
      {"x\xE2\x82\xAC", 3, 0x20AC, 4},
      {"x\xF0\x9F\x98\x80", 4, 0x1F600, 5},
      {"x\xF4\x8F\xBF\xBF", 4, 0x10FFFF, 5},
      {"xA", 5, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    unsigned position = 1;
    EXPECT_EQ(UTF8toUTF16Mapping::utf8ToCodePoint(c.line, position, c.length), c.codePoint);
    EXPECT_EQ(position, c.advancedTo);
  }
  unsigned position = 1;
  // E2 announces three bytes, but only two remain from position 1, so the read runs off the
  // string.
  EXPECT_THROW(UTF8toUTF16Mapping::utf8ToCodePoint("x\xE2\x82", position, 3), std::out_of_range);
}

// Lines of mixed scripts and emoji, with the UTF-16 columns that Python's own
// encoder gives each character (data/make_utf16_offsets.py writes them).
TEST(UTF8toUTF16MappingTest, AgreesWithAnIndependentEncoder) {
  // KOBU_SOURCE_DIR must be defined when this test is compiled.
  std::ifstream fixture(KOBU_SOURCE_DIR "/tests/cpp/document/data/utf16_offsets.txt");
  ASSERT_TRUE(fixture) << "missing fixture";

  std::string text;
  std::vector<LineTable> forward;
  std::vector<LineTable> reverse;
  std::string record;
  // Each record holds the line's bytes in hex, a tab, comma-separated byte:unit start pairs for
  // each character, a tab, and the line's total UTF-16 units.
  while (std::getline(fixture, record)) {
    std::istringstream fields(record);
    std::string hex;
    std::string pairs;
    std::string units;
    std::getline(fields, hex, '\t');
    std::getline(fields, pairs, '\t');
    std::getline(fields, units);
    const uint32_t lineUnits = static_cast<uint32_t>(std::stoul(units));

    std::string line;
    // Decodes two hex digits per byte; an odd trailing digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      line.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // Lines are joined with line feeds, so the mapping has one more, empty, row than the fixture.
    text += line + "\n";

    std::vector<std::pair<uint32_t, uint32_t>> starts;
    std::istringstream pairList(pairs);
    std::string pair;
    while (std::getline(pairList, pair, ',')) {
      size_t colon = pair.find(':');
      starts.emplace_back(std::stoul(pair.substr(0, colon)), std::stoul(pair.substr(colon + 1)));
    }
    // An entry is added for every line, so that vector indices match rows; pure-ASCII lines keep
    // empty tables, as the mapping does.
    LineTable& lineForward = forward.emplace_back();
    LineTable& lineReverse = reverse.emplace_back();
    const bool ascii =
        std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) continue;
    for (size_t i = 0; i < starts.size(); ++i) {
      // Every byte of a character gets that character's starting unit. A character at byte 3 whose
      // successor starts at byte 7 fills bytes 3-6.
      uint32_t next = i + 1 < starts.size() ? starts[i + 1].first : static_cast<uint32_t>(line.size());
      lineForward.insert(lineForward.end(), next - starts[i].first, starts[i].second);
    }
    lineForward.push_back(lineUnits);
    // Units at which no character starts, such as low surrogates, stay noEntry.
    lineReverse.assign(lineUnits + 1, UTF8toUTF16Mapping::noEntry);
    for (const auto& [byte, unit] : starts) lineReverse[unit] = byte;
    lineReverse[lineUnits] = static_cast<uint32_t>(line.size());
  }
  // Guards against a truncated or empty fixture passing vacuously.
  ASSERT_GT(forward.size(), 100u);

  UTF8toUTF16Mapping mapping;
  testing::internal::CaptureStderr();
  mapping.buildMappings(text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Using <= also checks that the empty row after the final line feed has no tables.
  for (uint32_t row = 0; row <= forward.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(mapping.forwardTable(row), row < forward.size() ? forward[row] : LineTable{});
    EXPECT_EQ(mapping.reverseTable(row), row < reverse.size() ? reverse[row] : LineTable{});
  }
}

}  // namespace
