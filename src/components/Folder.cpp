/*
 * Produces folding ranges for document parts, kobjects and blocks from a Kobu query walk. The
 * ranges of an open document are kept under its document key, together with the version they
 * match. After an edit, only the ranges inside the nodes the edit reached are collected again;
 * later ranges shift by the change's row delta, and earlier ranges that enclose the edit are
 * stretched. Closed or unindexed documents are collected whole on each request.
 */
#include "components/Folder.h"

#include <algorithm>
#include <optional>

#include "base/Cancellation.h"
#include "base/utils.h"
#include "document/KobuDocument.h"
#include "index/IndexedDocument.h"
#include "workspace/Workspace.h"

const std::string Folder::foldableTypesQuery = "foldableTypesQuery";

const Component::QueryTable Folder::queryStringsByName = {
    {foldableTypesQuery, {tree_sitter_kobu(), "\n(document_part) @dp\n(kobject) @ob\n(block) @b\n"}},
};

namespace {

// Compares a range's start with a point, line first and then character; the kept ranges are sorted
// by start, which the partition points below rely on.
bool before(const FoldingRange& range, TSPoint point) {
  return range.start_line < point.row || (range.start_line == point.row && range.start_character < point.column);
}

}  // namespace

Folder::Folder(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Folder::getQueryStringByName() const { return queryStringsByName; }

void Folder::collect(TSNode node, std::vector<FoldingRange>& ranges) const {
  kobuQuery(foldableTypesQuery).forEach(node, [&](TSNode found, const std::string&, TSNode) {
    const TSPoint start = ts_node_start_point(found);
    const TSPoint end = ts_node_end_point(found);
    FoldingRange range;
    range.start_line = start.row;
    range.start_character = start.column;
    range.end_line = end.row;
    range.end_character = end.column;
    range.kind = "region";
    ranges.push_back(std::move(range));
    return true;
  });
}

std::vector<FoldingRange> Folder::foldingRanges(const TextDocumentIdentifier& identifier) {
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  if (document == nullptr) return {};
  const IndexedDocument* indexed = workspace.getDocumentByUri(identifier.uri);
  // Each request drops the entries of documents that are gone or closed.
  std::erase_if(kept, [&](const auto& entry) {
    const IndexedDocument* held = workspace.getDocument(entry.first);
    return held == nullptr || !held->open;
  });
  if (indexed == nullptr || !indexed->open) {
    std::vector<FoldingRange> ranges;
    collect(ts_tree_root_node(document->tree.get()), ranges);
    return ranges;
  }
  Kept& folds = kept[utils::pathKey(indexed->path())];
  const TextChange change = document->changesSince(folds.version);
  if (change.whole()) {
    std::vector<FoldingRange> ranges;
    collect(ts_tree_root_node(document->tree.get()), ranges);
    folds.ranges = std::move(ranges);
  } else if (!change.empty()) {
    // Ranges start in document order; those of the nodes the change reached
    // are collected again, those after them moved.
    const KobuDocument::Reach reach = document->reachOf(change);
    // Collected before anything kept changes: a request stopped while it
    // runs leaves what was kept as it was.
    std::vector<FoldingRange> fresh;
    for (const TSNode node : reach.nodes) collect(node, fresh);
    std::vector<FoldingRange>& held = folds.ranges;
    // first is the first kept range that starts at or after the start of the reach.
    const auto first = std::partition_point(held.begin(), held.end(),
                                            [&](const FoldingRange& range) { return before(range, reach.from); });
    auto last = held.end();
    if (reach.until) {
      // reach.until is in the new text, while kept ranges are in the old one; subtracting rowDelta
      // maps it back, e.g. row 12 after three inserted rows is old row 9.
      const TSPoint oldUntil{static_cast<uint32_t>(reach.until->row - change.rowDelta), reach.until->column};
      last = std::partition_point(first, held.end(), [&](const FoldingRange& range) { return before(range, oldUntil); });
    }
    // Ranges after the reach only move by rows; their columns stay as they were.
    for (auto later = last; later != held.end(); ++later) {
      later->start_line = static_cast<uint32_t>(later->start_line + change.rowDelta);
      later->end_line = static_cast<uint32_t>(later->end_line + change.rowDelta);
    }
    // Ranges before the change that end after its reach starts hold it.
    for (auto earlier = held.begin(); earlier != first; ++earlier) {
      if (earlier->end_line > reach.from.row ||
          (earlier->end_line == reach.from.row && earlier->end_character > reach.from.column)) {
        // Only the end line moves; an enclosing range's end column is kept.
        earlier->end_line = static_cast<uint32_t>(earlier->end_line + change.rowDelta);
      }
    }
    // The old ranges inside the reach are replaced in place by the fresh ones, which keeps the
    // list in start order.
    const auto at = held.erase(first, last);
    held.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  }
  folds.version = document->version();
  // Kept or not, the ranges of a whole document are a long answer to copy.
  Cancellation::checkpoint();
  return folds.ranges;
}
