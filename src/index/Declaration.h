#pragma once

#include "index/FieldSite.h"
#include "index/IndexedDocument.h"
#include "index/MetaBlockSite.h"

// A referencable value: a meta-block field whose key is a meta key that a
// reference of the dialect names.
struct Declaration {
  const IndexedDocument* document;
  const FieldSite* field;

  const MetaBlockSite& metaBlock() const { return document->slab().metaBlocks[field->metaBlock]; }
};
