/*
 * Searches every loaded project for document parts and labelled structures that fuzzily match a
 * query. Each document is visited once, even when several projects list it. Each of its structures
 * is summarised in slab order, and the structure's name, and its label where the name lacks it,
 * are scored. The most recent document part is remembered to serve as container name. The matches
 * are then ordered by score, name length, document and position, and capped at mostResults.
 */
#include "components/SymbolFinder.h"

#include <algorithm>
#include <unordered_set>

#include "base/Cancellation.h"
#include "base/FuzzyMatcher.h"
#include "index/IndexedDocument.h"
#include "index/StructureSummary.h"
#include "workspace/Workspace.h"

// Everything is read from the slabs: the component compiles no queries.
const Component::QueryTable SymbolFinder::queryStringsByName = {};

namespace {

bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

bool contains(const Range& outer, const Range& inner) {
  return !before(inner.start, outer.start) && !before(outer.end, inner.end);
}

struct Found {
  int score;
  SymbolInformation symbol;
  // Where it was found, to order equal matches: documents by path, places
  // in document order.
  const IndexedDocument* document;
};

}  // namespace

SymbolFinder::SymbolFinder(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& SymbolFinder::getQueryStringByName() const { return queryStringsByName; }

std::vector<SymbolInformation> SymbolFinder::workspaceSymbols(const std::string& query) {
  const FuzzyMatcher matcher(query);
  std::vector<Found> found;
  std::unordered_set<const IndexedDocument*> seen;
  for (const auto& project : workspace.allProjects()) {
    for (const IndexedDocument* document : project->index().documents()) {
      // Checked once per document, so a long search can be cancelled between documents.
      Cancellation::checkpoint();
      // insert reports false for a document already seen through another project.
      if (!seen.insert(document).second) continue;
      const DocumentSlab& slab = document->slab();
      // The last document part met in slab order, the candidate container for the structures after
      // it.
      const StructureSite* part = nullptr;
      std::string partName;
      for (uint32_t i = 0; i < slab.structures.size(); ++i) {
        const StructureSummary summary(slab, i, workspace.dialect());
        if (summary.isDocumentPart()) {
          part = &summary.site();
          partName = summary.name();
        } else if (summary.label().empty()) {
          continue;
        }
        const std::string name = summary.name();
        std::optional<int> score = matcher.score(name);
        // The label is scored only when the name does not already contain it, and the better score
        // is kept. If the name scores 40 and the label 55, the entry scores 55; if the name does
        // not match at all, the label's score alone is used.
        if (!summary.label().empty() && name.find(summary.label()) == std::string::npos) {
          const std::optional<int> byLabel = matcher.score(summary.label());
          if (byLabel && (!score || *byLabel > *score)) score = byLabel;
        }
        // Neither the name nor the label matched.
        if (!score) continue;
        SymbolInformation symbol;
        symbol.name = name;
        symbol.kind = summary.kind();
        symbol.location = Location(document->uri(), summary.site().headerRange);
        // The last part met may already have ended, so the container is set only when its range
        // holds this structure.
        if (!summary.isDocumentPart() && part != nullptr && contains(part->range, summary.site().range)) {
          symbol.container_name = partName;
        }
        found.push_back(Found{*score, std::move(symbol), document});
      }
    }
  }

  // Better matches first; of equal ones the shorter name, then the order of
  // the documents and of their places. Everything matches an empty query
  // equally: it lists the symbols in the order of the documents.
  const bool byLength = !matcher.matchesEverything();
  // The total order keeps results stable across runs, as ties fall back to document and position.
  const auto better = [byLength](const Found& a, const Found& b) {
    if (a.score != b.score) return a.score > b.score;
    if (byLength && a.symbol.name.size() != b.symbol.name.size()) return a.symbol.name.size() < b.symbol.name.size();
    if (a.document != b.document) return ByPath()(a.document, b.document);
    return before(a.symbol.location.range.start, b.symbol.location.range.start);
  };
  // With 1500 matches, partial_sort orders just the best 1000, and the rest are dropped.
  if (found.size() > mostResults) {
    std::partial_sort(found.begin(), found.begin() + mostResults, found.end(), better);
    found.resize(mostResults);
  } else {
    std::sort(found.begin(), found.end(), better);
  }
  std::vector<SymbolInformation> symbols;
  symbols.reserve(found.size());
  for (Found& entry : found) symbols.push_back(std::move(entry.symbol));
  return symbols;
}
