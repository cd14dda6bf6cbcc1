#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>

// A meta block of a document: where it stands, whose it is and which of the
// document's fields it holds.
struct MetaBlockSite {
  static constexpr uint32_t noStructure = UINT32_MAX;

  // The meta_block node, in document rows and byte columns.
  TSPoint start{0, 0};
  TSPoint end{0, 0};
  // The rows of its YAML text, both ends included: from the node's first row
  // to the last row of its YAML tree.
  uint32_t firstRow = 0;
  uint32_t lastRow = 0;
  // The parent's node type, outer environments of every kind folded into
  // "outer_environment", and its type word as written.
  std::string parentType;
  std::string structureName;
  // Its structure among the document's, or noStructure.
  uint32_t structure = noStructure;
  // Its fields: [firstField, endField) of the document's fields.
  uint32_t firstField = 0;
  uint32_t endField = 0;
};
