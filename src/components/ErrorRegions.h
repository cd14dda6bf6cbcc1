#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include <tree_sitter/api.h>

// Where the error region around a point of a tree ends: the last row of the
// innermost ERROR node on the way from the root down to the point, as
// ts_node_descendant_for_point_range and a climb through ts_node_parent find
// it. That way costs a scan of the children of each node on the way, which
// adds up to the square of the document for a document of many errors side
// by side; this table answers the points where ERROR nodes start, the points
// syntax errors are reported at, from one walk of the error nodes.
class ErrorRegions {
 public:
  explicit ErrorRegions(TSNode root);

  // The last row of the innermost error region at the point, or the point's
  // own row when no error holds it.
  uint32_t lastRow(TSPoint at) const;

  // The same, found by descending from the root: the simple way, for points
  // the table does not hold.
  static uint32_t lastRowByDescent(TSNode root, TSPoint at);

 private:
  TSNode root;
  // By start point, the last row of the innermost ERROR node starting there.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> lastRows;
};
