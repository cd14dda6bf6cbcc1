/*
 * Merges two successive changes into one change of the final text.
 */
#include "document/TextChange.h"

#include <algorithm>

TextChange TextChange::then(const TextChange& later) const {
  if (isWhole || later.isWhole) return everything();
  if (empty()) return later;
  if (later.empty()) return *this;
  // Where the later change's span lay in the text this one left.
  const int64_t laterOldEnd = static_cast<int64_t>(later.end) - later.byteDelta;
  // This maps a position in the text this change left into the text the later change left. For
  // example, this change is 10..20 with delta +5, and the later one is 15..18 with delta +2, so
  // laterOldEnd is 16. Start 10 stays 10, and end 20 moves to 22. The result is 10..22 with delta
  // +7.
  const auto moved = [&](int64_t position, bool isStart) -> int64_t {
    if (position < later.start) return position;
    if (position > laterOldEnd) return position + later.byteDelta;
    return isStart ? later.start : later.end;
  };
  const int64_t first = std::min<int64_t>(moved(start, true), later.start);
  const int64_t last = std::max<int64_t>(moved(end, false), later.end);
  return span(static_cast<uint32_t>(first), static_cast<uint32_t>(last), byteDelta + later.byteDelta,
              rowDelta + later.rowDelta, std::min(depth, later.depth));
}
