#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Protocol.h"
#include "index/Declaration.h"

class IndexedDocument;
class Workspace;

// The places of a document that refer to a value, and what each points at:
// a short inner environment's body, a label after "#" or "@", or a meta-block
// field value, whenever the dialect gives the name written there references.
// Read from the slab and the project index, for documents open or not.
class ReferenceResolver {
 public:
  struct Place {
    // The referencing type name: the environment's type, "#", "@" or the
    // field's key.
    std::string typeName;
    std::string value;
    Range range;
  };

  explicit ReferenceResolver(const Workspace& workspace);

  // Every referring place of the document, fields before the places in the
  // text, each kind in document order.
  std::vector<Place> placesIn(const IndexedDocument& document) const;
  // The referring place a cursor at the position is on: for a field, its
  // value.
  std::optional<Place> placeAt(const IndexedDocument& document, const Position& position) const;
  // The declaration the place's value resolves to in the document's project.
  std::optional<Declaration> target(const IndexedDocument& document, const Place& place) const;

 private:
  bool refers(const std::string& typeName) const;

  const Workspace& workspace;
};
