#include "components/ErrorRegions.h"

ErrorRegions::ErrorRegions(TSNode root) : root(root) {
  // Only the nodes that hold an error are entered. In pre-order, an ERROR
  // node nested in another that starts at the same point comes later and is
  // the innermost.
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_error(node) && ts_node_end_byte(node) > ts_node_start_byte(node)) {
      const TSPoint start = ts_node_start_point(node);
      lastRows[{start.row, start.column}] = ts_node_end_point(node).row;
    }
    if (ts_node_has_error(node) && ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool more = false;
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor)) && ts_tree_cursor_goto_parent(&cursor)) {
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
}

uint32_t ErrorRegions::lastRow(TSPoint at) const {
  const auto found = lastRows.find({at.row, at.column});
  return found != lastRows.end() ? found->second : lastRowByDescent(root, at);
}

uint32_t ErrorRegions::lastRowByDescent(TSNode root, TSPoint at) {
  TSNode node = ts_node_descendant_for_point_range(root, at, at);
  while (!ts_node_is_null(node) && !ts_node_is_error(node)) node = ts_node_parent(node);
  return ts_node_is_null(node) ? at.row : ts_node_end_point(node).row;
}
