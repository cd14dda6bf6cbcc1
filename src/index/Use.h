#pragma once

#include "base/Protocol.h"
#include "index/FieldSite.h"
#include "index/IndexedDocument.h"
#include "index/InlineSite.h"

// A place that refers to a value through a referencing type name: a
// meta-block field whose key is one, a short inner environment's body whose
// type is one, or a label after "#" or "@" when the shorthand is one.
struct Use {
  const IndexedDocument* document;
  // Exactly one of the two is set.
  const FieldSite* field;
  const InlineSite* inlineSite;

  const Range& range() const { return field != nullptr ? field->valueRange : inlineSite->valueRange; }
};
