#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>

#include "base/Protocol.h"

// One key-value field of a meta block, whatever the dialect makes of it: a
// declaration when its key is a meta key that references name, a use when its
// key is a referencing type name.
struct FieldSite {
  // As written, quotes included.
  std::string key;
  std::string value;
  // The key-value pair, in document rows and byte columns.
  TSPoint start{0, 0};
  TSPoint end{0, 0};
  // The value, in document rows and UTF-16 columns.
  Range valueRange{{0, 0}, {0, 0}};
  // Its meta block among the document's.
  uint32_t metaBlock = 0;
};
