#pragma once

#include <cstdint>

// Where one update, or several in turn, changed a document: the bytes of the
// new text from start to end (positions, both included) may differ in text
// or syntax from what stood there; everything before start is as it was, and
// everything after end is the old text after end - byteDelta, its rows moved
// by rowDelta. A whole change may have changed anything. What is cached from
// a document (its slab, its tokens) is taken again for the span only.
//
// Depth says how far below the top-level nodes the syntax around the span
// is known to stand as it stood: at each of that many levels, the one node
// that holds the span (a part, its body, a piece of the body) spans the same
// text as before, and the first of its children after the span starts where
// it did.
class TextChange {
 public:
  static TextChange everything() { return TextChange(true, 0, 0, 0, 0, 0); }
  static TextChange nothing() { return TextChange(false, 1, 0, 0, 0, UINT8_MAX); }
  static TextChange span(uint32_t start, uint32_t end, int64_t byteDelta, int64_t rowDelta, uint8_t depth = 0) {
    return TextChange(false, start, end, byteDelta, rowDelta, depth);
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
  uint8_t depth;

 private:
  TextChange(bool whole, uint32_t start, uint32_t end, int64_t byteDelta, int64_t rowDelta, uint8_t depth)
      : start(start), end(end), byteDelta(byteDelta), rowDelta(rowDelta), depth(depth), isWhole(whole) {}

  bool isWhole;
};
