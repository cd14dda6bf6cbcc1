#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "base/Cancellation.h"
#include "base/RequestCancelled.h"
#include "base/utils.h"

// A query of single-node patterns, "(type) @capture" each, run by walking the
// tree with a tree cursor. Every Kobu query of the engine has that form. The
// runtime's query cursor spends time on each node in proportion to its
// siblings, and a long document has thousands of document parts side by side,
// so a full run grows with the square of the document; this walk is linear
// and yields the same nodes in the same order.
class NodeQuery {
 public:
  // Compiles the text against the Kobu grammar, which throws naming the query
  // when the text does not compile; throws std::invalid_argument for a text
  // that compiles but is of another form. Lines starting with ";" are comments.
  NodeQuery(const std::string& name, const std::string& source);

  // Calls visit(node, capture name, parent node) for every matching node in
  // document order, outer nodes before the nodes inside them, until visit
  // returns false. The parent of the root is a null node.
  template <typename Visit>
  void forEach(TSNode root, Visit&& visit) const {
    walk(root, nullptr, visit);
  }

  // The same, for the nodes that intersect the range from start to end, as a
  // query cursor restricted to that point range finds them.
  template <typename Visit>
  void forEach(TSNode root, TSPoint start, TSPoint end, Visit&& visit) const {
    const std::pair<TSPoint, TSPoint> range{start, end};
    walk(root, &range, visit);
  }

  // The first node that matches within the range, as a query cursor's first match.
  std::optional<TSNode> first(TSNode root, TSPoint start, TSPoint end) const;

 private:
  // The capture name of the node's type, or null when no pattern has it.
  const std::string* captureFor(TSNode node) const;

  template <typename Visit>
  void walk(TSNode root, const std::pair<TSPoint, TSPoint>* range, Visit& visit) const;

  static bool intersects(TSNode node, const std::pair<TSPoint, TSPoint>& range);
  // Moves to the first child that ends after the point, as goto_first_child
  // does when there is none: the runtime skips whole runs of children that
  // end before it by their lengths, where stepping through them one by one
  // grows with the document.
  static bool gotoFirstChildReaching(TSTreeCursor& cursor, TSPoint point);

  // How many nodes a walk visits between two looks at its cancellation.
  static constexpr uint32_t cancellationInterval = 1024;

  // (node type, capture name) in pattern order.
  std::vector<std::pair<std::string, std::string>> patterns;
  // By symbol of the grammar, the first pattern whose type is the symbol's
  // name, or -1: the walk compares numbers, not names, at every node.
  // Several symbols may bear one name.
  std::vector<int> patternOfSymbol;
};

template <typename Visit>
void NodeQuery::walk(TSNode root, const std::pair<TSPoint, TSPoint>* range, Visit& visit) const {
  if (range != nullptr && !intersects(root, *range)) return;
  std::vector<TSNode> ancestors{TSNode{}};
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  bool cancelled = false;
  for (uint32_t visited = 1;; ++visited) {
    if (visited % cancellationInterval == 0 && Cancellation::requested()) {
      cancelled = true;
      break;
    }
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    const bool inside = range == nullptr || intersects(node, *range);
    if (inside) {
      if (const std::string* capture = captureFor(node)) {
        if (!visit(node, *capture, ancestors.back())) break;
      }
      if (range == nullptr ? ts_tree_cursor_goto_first_child(&cursor) : gotoFirstChildReaching(cursor, range->first)) {
        ancestors.push_back(node);
        continue;
      }
    }
    // Siblings come in document order: once one starts past the range, so do
    // the rest, and a long document has thousands of them.
    bool pastRange = range != nullptr && !inside && !utils::pointBefore(ts_node_start_point(node), range->second);
    bool more = false;
    while (pastRange || !(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
      pastRange = false;
      if (ancestors.size() == 1 || !ts_tree_cursor_goto_parent(&cursor)) break;
      ancestors.pop_back();
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  if (cancelled) throw RequestCancelled();
}
