#pragma once

#include <cstdint>
#include <string>

#include "document/TSHandles.h"

// One meta block, parsed as a YAML text of its own. A node of its tree at
// (row r, column c, byte b) lies in the document at row lineOffset + r, the
// same column c, and byte byteOffset + b.
class MetaContext {
 public:
  // Outer environments of every kind share one parent type, "outer_environment".
  MetaContext(TSTreePtr tree, uint32_t lineOffset, uint32_t byteOffset, std::string parentType,
              std::string structureName);

  // Finds the fields of a meta block; each match captures @key before @value.
  static const std::string metaFieldQueryString;

  TSTreePtr tree;
  uint32_t lineOffset;
  uint32_t byteOffset;
  std::string parentType;
  std::string structureName;
};
