#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/TSHandles.h"

// One meta block, parsed as a YAML text of its own. A node of its tree at
// (row r, column c, byte b) lies in the document at row lineOffset + r, the
// same column c, and byte byteOffset + b.
class MetaContext {
 public:
  // Outer environments of every kind share one parent type, "outer_environment".
  MetaContext(TSTreePtr tree, uint32_t lineOffset, uint32_t byteOffset, std::string parentType,
              std::string structureName, uint32_t endByte = 0, uint32_t headByte = 0);

  // A field of the block: the key-value pair and its key and value.
  struct Field {
    TSNode pair;
    TSNode key;
    TSNode value;
  };

  // Finds the fields of a meta block: each match captures the pair as
  // @field, its key scalar as @key and its value as @value.
  inline static const std::string metaFieldQueryString =
      "\n(block_mapping_pair \n  key: (flow_node \n          [\n            (double_quote_scalar) \n"
      "            (single_quote_scalar) \n            (plain_scalar)\n          ] @key\n       ) \n"
      "  value: (flow_node) @value\n) @field\n";

  // The field of a match of metaFieldQueryString compiled as `fieldQuery`;
  // none when the match lacks a capture.
  static std::optional<Field> fieldOf(const TSQuery* fieldQuery, const TSQueryMatch& match);

  TSTreePtr tree;
  uint32_t lineOffset;
  uint32_t byteOffset;
  std::string parentType;
  std::string structureName;
  // Where the block ends in the document, and where the node that owns it
  // starts: an edit from headByte to endByte may change what the context holds.
  uint32_t endByte;
  uint32_t headByte;
};
