#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "index/FieldSite.h"
#include "index/IncludeSite.h"
#include "index/InlineSite.h"
#include "index/MetaBlockSite.h"
#include "index/StructureSite.h"

class KobuDocument;
class TextChange;

// Everything one document contributes to the project index, taken from its
// syntax once per text and kept when the syntax is not: the structures, meta
// blocks and their fields, the places in the text that may name a value, and
// the includes, each list in document order. It depends on no dialect, so a
// new dialect re-indexes without parsing again.
//
// The lookups at a point find what a cursor there is on, as a walk of the
// syntax tree over the one byte at the point would.
class DocumentSlab {
 public:
  DocumentSlab() = default;
  // The document must hold its syntax.
  explicit DocumentSlab(const KobuDocument& document);

  // What brings a slab up to date after a change of its document: in each
  // list, the records [first, first + removed) give way to those of the
  // piece, and the records after them move by rowDelta rows; the ends of
  // the structures that hold the change (listed in `holding`) move too.
  // Only the nodes of the syntax that the change reaches are walked again.
  struct Patch {
    struct Span {
      uint32_t first = 0;
      uint32_t removed = 0;
    };
    // Whether the piece is the whole slab again.
    bool whole = false;
    Span structures, metaBlocks, fields, inlines, includes;
    std::unique_ptr<DocumentSlab> piece;
    int64_t rowDelta = 0;
    std::vector<uint32_t> holding;

    // Whether every record outside the spans keeps its place in its list:
    // the places the index holds of them stay right.
    bool keepsPlaces() const;
  };
  // The document must hold its syntax; the change is what it saw since this
  // slab was taken from it.
  Patch patchFor(const KobuDocument& document, const TextChange& change) const;
  void apply(Patch patch);

  const IncludeSite* includeAt(TSPoint point) const;
  const InlineSite* inlineAt(TSPoint point) const;
  const MetaBlockSite* metaBlockAt(TSPoint point) const;
  // In the first meta block whose rows hold the point's row, the first field
  // whose key-value pair holds the point.
  const FieldSite* fieldAt(TSPoint point) const;

  std::vector<StructureSite> structures;
  std::vector<MetaBlockSite> metaBlocks;
  std::vector<FieldSite> fields;
  std::vector<InlineSite> inlines;
  std::vector<IncludeSite> includes;
};
