/*
 * Finds the places of a document that refer to a value and resolves each to its declaration. A
 * type name refers only when the dialect lists at least one possible reference for it. placesIn
 * scans the slab's fields, then its inline sites. placeAt converts the cursor to the slab's
 * coordinates, tries the inline site there first and then a meta-block field. target asks the
 * project index, under each key the type may refer to, for the value.
 */
#include "components/ReferenceResolver.h"

#include "index/IndexedDocument.h"
#include "workspace/Workspace.h"

namespace {

bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Half-open: the start counts, the end does not. With a range of (2,4) to (2,9), position (2,9) is
// outside.
bool within(const Range& range, const Position& position) {
  return !before(position, range.start) && before(position, range.end);
}

}  // namespace

ReferenceResolver::ReferenceResolver(const Workspace& workspace) : workspace(workspace) {}

bool ReferenceResolver::refers(const std::string& typeName) const {
  return !workspace.dialect().getPossibleReferencesByTypeName(typeName).empty();
}

std::vector<ReferenceResolver::Place> ReferenceResolver::placesIn(const IndexedDocument& document) const {
  std::vector<Place> places;
  const DocumentSlab& slab = document.slab();
  for (const FieldSite& field : slab.fields) {
    if (refers(field.key)) places.push_back(Place{field.key, field.value, field.valueRange});
  }
  for (const InlineSite& site : slab.inlines) {
    // Inline sites without a value are skipped even when their type refers.
    if (site.hasValue && refers(site.typeName)) places.push_back(Place{site.typeName, site.value, site.valueRange});
  }
  return places;
}

std::optional<ReferenceResolver::Place> ReferenceResolver::placeAt(const IndexedDocument& document,
                                                                   const Position& position) const {
  // Protocol positions count UTF-16 units, while the slab is looked up by UTF-8 point, so the
  // cursor is converted first.
  const TSPoint point = document.mapping().utf16ToUtf8(position.line, position.character);
  const DocumentSlab& slab = document.slab();
  // An inline site at the point decides alone: when it does not refer, no field is tried.
  if (const InlineSite* site = slab.inlineAt(point)) {
    if (site->hasValue && refers(site->typeName)) return Place{site->typeName, site->value, site->valueRange};
    return std::nullopt;
  }
  // Fields count only inside a meta block.
  if (slab.metaBlockAt(point) == nullptr) return std::nullopt;
  const FieldSite* field = slab.fieldAt(point);
  // The cursor must be on the field's value, not its key; this test uses the protocol position
  // against the value range.
  if (field == nullptr || !refers(field->key) || !within(field->valueRange, position)) return std::nullopt;
  return Place{field->key, field->value, field->valueRange};
}

std::optional<Declaration> ReferenceResolver::target(const IndexedDocument& document, const Place& place) const {
  const KobuProject* project = workspace.getProjectByDocument(&document);
  // A document that belongs to no project resolves nothing.
  if (project == nullptr) return std::nullopt;
  return project->index().definition(workspace.dialect().getPossibleReferencesByTypeName(place.typeName),
                                     place.value);
}
