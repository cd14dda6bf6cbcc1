#pragma once

#include <cstdint>

// Where one update, or several in turn, changed a document: the bytes of the
// new text from start to end (positions, both included) may differ in text
// or syntax from what stood there; everything before start is as it was, and
// everything after end is the old text after end - byteDelta, its rows moved
// by rowDelta. A whole change may have changed anything. What is cached from
// a document (its slab, its tokens) is taken again for the span only.
class TextChange {
 public:
  static TextChange everything() { return TextChange(true, 0, 0, 0, 0); }
  static TextChange nothing() { return TextChange(false, 1, 0, 0, 0); }
  static TextChange span(uint32_t start, uint32_t end, int64_t byteDelta, int64_t rowDelta) {
    return TextChange(false, start, end, byteDelta, rowDelta);
  }

  bool whole() const { return isWhole; }
  bool empty() const { return !isWhole && start > end; }
  // This change followed by the later one, as one change of the text the
  // later one left.
  TextChange then(const TextChange& later) const;

  uint32_t start;
  uint32_t end;
  int64_t byteDelta;
  int64_t rowDelta;

 private:
  TextChange(bool whole, uint32_t start, uint32_t end, int64_t byteDelta, int64_t rowDelta)
      : start(start), end(end), byteDelta(byteDelta), rowDelta(rowDelta), isWhole(whole) {}

  bool isWhole;
};
