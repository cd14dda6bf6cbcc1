#include "components/Outliner.h"

#include <algorithm>
#include <numeric>

#include "index/IndexedDocument.h"
#include "index/StructureSummary.h"
#include "workspace/Workspace.h"

// Everything is read from the slab: the component compiles no queries.
const Component::QueryTable Outliner::queryStringsByName = {};

namespace {

bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

bool contains(const Range& outer, const Range& inner) {
  return !before(inner.start, outer.start) && !before(outer.end, inner.end);
}

}  // namespace

Outliner::Outliner(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Outliner::getQueryStringByName() const { return queryStringsByName; }

std::vector<DocumentSymbol> Outliner::documentSymbols(const TextDocumentIdentifier& identifier) {
  const IndexedDocument* document = workspace.getDocumentByUri(identifier.uri);
  if (document == nullptr) return {};
  const DocumentSlab& slab = document->slab();

  // Outer structures first where two start together, so that a stack of the
  // open ones nests each inside the innermost that contains it.
  std::vector<uint32_t> order(slab.structures.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Range& first = slab.structures[a].range;
    const Range& second = slab.structures[b].range;
    if (before(first.start, second.start) || before(second.start, first.start)) return before(first.start, second.start);
    return before(second.end, first.end);
  });

  struct Entry {
    DocumentSymbol symbol;
    std::vector<size_t> children;
  };
  std::vector<Entry> entries;
  std::vector<size_t> roots;
  std::vector<size_t> open;
  for (const uint32_t index : order) {
    const StructureSummary summary(slab, index, workspace.dialect());
    const StructureSite& site = summary.site();
    // A paragraph or an environment is worth an entry only when it can be
    // referred to.
    if (site.nodeType != "document_part" && site.nodeType != "kobject" && summary.label().empty()) continue;
    DocumentSymbol symbol;
    symbol.name = summary.name();
    symbol.detail = summary.label();
    symbol.kind = summary.kind();
    symbol.range = site.range;
    symbol.selection_range = site.headerRange;
    while (!open.empty() && !contains(entries[open.back()].symbol.range, site.range)) open.pop_back();
    (open.empty() ? roots : entries[open.back()].children).push_back(entries.size());
    open.push_back(entries.size());
    entries.push_back(Entry{std::move(symbol), {}});
  }

  // Children are moved into place from the innermost out.
  for (size_t i = entries.size(); i-- > 0;) {
    for (const size_t child : entries[i].children) entries[i].symbol.children.push_back(std::move(entries[child].symbol));
  }
  std::vector<DocumentSymbol> symbols;
  symbols.reserve(roots.size());
  for (const size_t root : roots) symbols.push_back(std::move(entries[root].symbol));
  return symbols;
}
