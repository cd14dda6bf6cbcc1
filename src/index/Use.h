#pragma once

#include <string>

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

  const std::string& typeName() const { return field != nullptr ? field->key : inlineSite->typeName; }
  const std::string& value() const { return field != nullptr ? field->value : inlineSite->value; }
  const Range& range() const { return field != nullptr ? field->valueRange : inlineSite->valueRange; }
};
