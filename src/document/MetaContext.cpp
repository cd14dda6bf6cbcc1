#include "document/MetaContext.h"

#include <utility>

const std::string MetaContext::metaFieldQueryString =
    "\n(block_mapping_pair \n  key: (flow_node \n          [\n            (double_quote_scalar) \n"
    "            (single_quote_scalar) \n            (plain_scalar)\n          ] @key\n       ) \n"
    "  value: (flow_node) @value\n)\n";

MetaContext::MetaContext(TSTreePtr tree, uint32_t lineOffset, uint32_t byteOffset,
                         std::string parentType, std::string structureName)
    : tree(std::move(tree)),
      lineOffset(lineOffset),
      byteOffset(byteOffset),
      parentType(std::move(parentType)),
      structureName(std::move(structureName)) {
  if (this->parentType.find("outer_environment") != std::string::npos)
    this->parentType = "outer_environment";
}
