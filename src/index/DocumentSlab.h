#pragma once

#include <tree_sitter/api.h>

#include <vector>

#include "index/FieldSite.h"
#include "index/IncludeSite.h"
#include "index/InlineSite.h"
#include "index/MetaBlockSite.h"
#include "index/StructureSite.h"

class KobuDocument;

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
