/*
 * Checks the Utf8 helpers on a table of well-formed and ill-formed byte strings. firstInvalidByte
 * gives the offset of the first byte outside a well-formed sequence. printable writes each bad
 * byte as a backslash-x hex escape. valid puts a replacement character in place of each bad byte.
 * Whatever the input, the output of both printable and valid must itself contain no invalid byte.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Utf8Test, FindsTheFirstByteOutsideAWellFormedSequence) {
  struct Case {
    const char* name;
    std::string text;
    // nullopt means the whole text is well-formed; any other value is the offset firstInvalidByte
    // must return.
    std::optional<std::size_t> invalid;
    std::string printable;
  };
  const Case cases[] = {
      {"ASCII", "plain", std::nullopt, "plain"},
      {"every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"NUL", std::string("a\0b", 3), std::nullopt, std::string("a\0b", 3)},
      {"Latin-1", "caf\xE9!", 3, "caf\\xE9!"},
      {"lone continuation",
       "a\x80"
       "b",
       1, "a\\x80b"},
      {"truncated at the end", "ab\xE2\x82", 2, "ab\\xE2\\x82"},
      {"bad continuation", "\xC3(x", 0, "\\xC3(x"},
      {"overlong", "\xC0\xAF", 0, "\\xC0\\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF", 0, "\\xE0\\x80\\xAF"},
      {"surrogate", "\xED\xA0\x80", 0, "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, "\\xF4\\x90\\x80\\x80"},
      {"largest code point", "\xF4\x8F\xBF\xBF", std::nullopt, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(Utf8::firstInvalidByte(testCase.text), testCase.invalid);
    EXPECT_EQ(Utf8::printable(testCase.text), testCase.printable);
    // Both converted forms are checked for every case, ill-formed or not, so either can be passed
    // on as UTF-8.
    EXPECT_FALSE(Utf8::firstInvalidByte(Utf8::printable(testCase.text)));
    EXPECT_FALSE(Utf8::firstInvalidByte(Utf8::valid(testCase.text)));
  }
}

TEST(Utf8Test, ValidTextReplacesEachBadByteWithTheReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(Utf8::valid("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(Utf8::valid("caf\xE9!"), "caf" + replacement + "!");
  // A sequence cut short at the end gives one replacement per leftover byte, not one for the whole
  // sequence: two bytes, two replacements.
  EXPECT_EQ(Utf8::valid("ab\xE2\x82"), "ab" + replacement + replacement);
  // The length constructor keeps the embedded NUL, which is valid and survives unchanged; only the
  // last byte is replaced.
  EXPECT_EQ(Utf8::valid(std::string("a\0\xFF", 3)), std::string("a\0", 2) + replacement);
}

}  // namespace
