#include "document/MetaContext.h"

#include <utility>

MetaContext::MetaContext(TSTreePtr tree, uint32_t lineOffset, uint32_t byteOffset, std::string parentType,
                         std::string structureName)
    : tree(std::move(tree)),
      lineOffset(lineOffset),
      byteOffset(byteOffset),
      parentType(std::move(parentType)),
      structureName(std::move(structureName)) {
  if (this->parentType.find("outer_environment") != std::string::npos) this->parentType = "outer_environment";
}
