#include "components/InlayHinter.h"

#include <algorithm>

#include "components/ReferenceResolver.h"
#include "index/IndexedDocument.h"
#include "index/StructureSummary.h"
#include "workspace/Workspace.h"

// Everything is read from the slabs and the index: no queries.
const Component::QueryTable InlayHinter::queryStringsByName = {};

namespace {

bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

}  // namespace

InlayHinter::InlayHinter(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& InlayHinter::getQueryStringByName() const { return queryStringsByName; }

std::vector<InlayHint> InlayHinter::inlayHints(const TextDocumentIdentifier& identifier, const Range& range) {
  std::vector<InlayHint> hints;
  const IndexedDocument* document = workspace.getDocumentByUri(identifier.uri);
  if (document == nullptr) return hints;
  const ReferenceResolver resolver(workspace);
  for (const ReferenceResolver::Place& place : resolver.placesIn(*document)) {
    // A hint stands at the end of its reference, which must lie in the range.
    if (before(place.range.end, range.start) || before(range.end, place.range.end)) continue;
    const std::optional<Declaration> target = resolver.target(*document, place);
    if (!target) continue;
    const uint32_t structure = target->metaBlock().structure;
    if (structure == MetaBlockSite::noStructure) continue;
    const StructureSummary summary(target->document->slab(), structure, workspace.dialect());
    InlayHint hint;
    hint.position = place.range.end;
    hint.label = summary.title().empty() ? summary.name() : summary.title();
    hint.tooltip = summary.name();
    hints.push_back(std::move(hint));
  }
  // Fields come before the text in the slab: hints go in document order.
  std::stable_sort(hints.begin(), hints.end(),
                   [](const InlayHint& a, const InlayHint& b) { return before(a.position, b.position); });
  return hints;
}
