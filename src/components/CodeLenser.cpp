/*
 * Builds the code lenses of one document. Every structure in the document's slab that has a label
 * field gets one lens on its header range. The lens lists each use of that label's key and value
 * found in the project index, and its title gives their count. A document that is not found, or
 * that belongs to no project, gets no lenses.
 */
#include "components/CodeLenser.h"

#include "index/IndexedDocument.h"
#include "index/StructureSummary.h"
#include "workspace/Workspace.h"

// Everything is read from the slab and the index: no queries.
const Component::QueryTable CodeLenser::queryStringsByName = {};

CodeLenser::CodeLenser(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& CodeLenser::getQueryStringByName() const { return queryStringsByName; }

std::vector<CodeLens> CodeLenser::codeLenses(const TextDocumentIdentifier& identifier) {
  std::vector<CodeLens> lenses;
  const IndexedDocument* document = workspace.getDocumentByUri(identifier.uri);
  const KobuProject* project = document == nullptr ? nullptr : workspace.getProjectByDocument(document);
  if (project == nullptr) return lenses;
  const DocumentSlab& slab = document->slab();
  for (uint32_t i = 0; i < slab.structures.size(); ++i) {
    const StructureSummary summary(slab, i, workspace.dialect());
    const FieldSite* label = summary.labelField();
    if (label == nullptr) continue;
    CodeLens lens;
    lens.range = summary.site().headerRange;
    for (const Use& use : project->index().uses(label->key, label->value)) {
      lens.locations.emplace_back(use.document->uri(), use.range());
    }
    const size_t count = lens.locations.size();
    // One use gives "1 reference"; zero or several take the plural, so a label nobody uses still
    // gets a lens titled "0 references".
    lens.title = std::to_string(count) + (count == 1 ? " reference" : " references");
    lenses.push_back(std::move(lens));
  }
  return lenses;
}
