/*
 * Checks UTF-8 one position at a time. invalidLength decides whether a well-formed sequence starts
 * at an offset, and sequenceLength turns that into a length read from the lead byte. The three
 * scanners step through the text by those lengths: firstInvalidByte stops at the first bad
 * position, while printable and valid replace the bad position's byte and move on by one byte.
 */
#include "base/Utf8.h"

#include <cstdio>

std::size_t Utf8::sequenceLength(std::string_view text, std::size_t at) {
  // Once invalidLength has passed the sequence, the lead byte alone gives its length: below 0x80
  // one byte, 0xC2 to 0xDF two, 0xE0 to 0xEF three, 0xF0 to 0xF4 four.
  if (invalidLength(text, at) != 0) return 0;
  const auto lead = static_cast<unsigned char>(text[at]);
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Needs at < text.size(), since the lead byte is read without a check.
std::size_t Utf8::invalidLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 0;
  // The range of the second byte narrows for the leads whose sequences could
  // otherwise be overlong, surrogates or past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes and leads 0xC0, 0xC1 and 0xF5 to 0xFF start no sequence, so they count as
    // one bad byte.
    return 1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // A byte past the text's end reads as 0, which is below every allowed range. For "\xE2\x82" at
    // 0, k=2 falls off the end and the result is 2.
    const unsigned char next = at + k < text.size() ? byte(k) : 0;
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return k;
  }
  return 0;
}

std::optional<std::size_t> Utf8::firstInvalidByte(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequenceLength(text, at);
    if (length == 0) return at;
    at += length;
  }
  return std::nullopt;
}

std::string Utf8::printable(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequenceLength(text, at);
    if (length == 0) {
      char escaped[5];
      // Five bytes hold the four characters of "\xHH" and the terminating NUL.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
      result += escaped;
      ++at;
    } else {
      result.append(text, at, length);
      at += length;
    }
  }
  return result;
}

std::string Utf8::valid(std::string_view text) {
  if (!firstInvalidByte(text)) return std::string(text);
  std::string result;
  result.reserve(text.size() + 16);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequenceLength(text, at);
    if (length == 0) {
      // One U+FFFD for each bad byte, however long the cut-short sequence is.
      result += "\xEF\xBF\xBD";
      ++at;
    } else {
      result.append(text, at, length);
      at += length;
    }
  }
  return result;
}
