#pragma once

#include <cstdint>

// A line whose first byte is "%"; its length counts a CR before the LF.
struct CommentLine {
  CommentLine(uint32_t lineNumber, uint32_t lineLength) : lineNumber(lineNumber), lineLength(lineLength) {}

  uint32_t lineNumber;
  uint32_t lineLength;
};
