#pragma once

#include "index/IncludeSite.h"
#include "index/IndexedDocument.h"

// An include statement of a document, with the path it names.
struct Inclusion {
  const IndexedDocument* document;
  const IncludeSite* include;
};
