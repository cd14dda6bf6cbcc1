/*
 * Holds the YAML tree and document position of one meta block, and pulls the key, value and pair
 * nodes out of one match of the field query. The constructor moves in every argument and then
 * folds the parent type. fieldOf looks up each capture's name by its id.
 */
#include "document/MetaContext.h"

#include <string_view>
#include <utility>

MetaContext::MetaContext(TSTreePtr tree, uint32_t lineOffset, uint32_t byteOffset, std::string parentType,
                         std::string structureName, uint32_t endByte, uint32_t headByte)
    : tree(std::move(tree)),
      lineOffset(lineOffset),
      byteOffset(byteOffset),
      parentType(std::move(parentType)),
      structureName(std::move(structureName)),
      endByte(endByte),
      headByte(headByte) {
  // This reads the member, not the parameter, because the parameter was emptied by the move above.
  // Any type name holding "outer_environment" anywhere becomes exactly that word.
  if (this->parentType.find("outer_environment") != std::string::npos) this->parentType = "outer_environment";
}

std::optional<MetaContext::Field> MetaContext::fieldOf(const TSQuery* fieldQuery, const TSQueryMatch& match) {
  std::optional<TSNode> pair;
  std::optional<TSNode> key;
  std::optional<TSNode> value;
  // Captures come in no set order, so each one is named by looking up its id. A repeated name
  // keeps its last node.
  for (uint16_t i = 0; i < match.capture_count; ++i) {
    uint32_t length = 0;
    const char* name = ts_query_capture_name_for_id(fieldQuery, match.captures[i].index, &length);
    const std::string_view capture(name, length);
    if (capture == "field") pair = match.captures[i].node;
    if (capture == "key") key = match.captures[i].node;
    if (capture == "value") value = match.captures[i].node;
  }
  if (!pair || !key || !value) return std::nullopt;
  return Field{*pair, *key, *value};
}
