#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 checks for text that comes from files and leaves as messages or
// descriptions: the host decodes every string it receives as UTF-8.
class Utf8 {
 public:
  // The offset of the first byte that does not belong to a well-formed UTF-8
  // sequence (overlong forms, surrogates and code points past U+10FFFF
  // included); empty for valid text.
  static std::optional<std::size_t> firstInvalidByte(std::string_view text);

  // The text with every such byte written as \xHH, safe to show anywhere.
  static std::string printable(std::string_view text);

  // The text with every such byte replaced by U+FFFD, for text the host
  // shows as it is.
  static std::string valid(std::string_view text);

  // The length of the well-formed sequence starting at `at`, or 0.
  static std::size_t sequenceLength(std::string_view text, std::size_t at);

  // 0 where a well-formed sequence (or ASCII) starts at `at`; else how many
  // bytes read as one replacement character: a bad byte, or the longest
  // start of a sequence that a bad byte or the text's end cuts short.
  static std::size_t invalidLength(std::string_view text, std::size_t at);
};
