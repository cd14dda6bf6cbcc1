#pragma once

#include <vector>

#include "dialect/Field.h"

namespace YAML {
class Node;
}
class DialectReader;

// The fields a structure's meta block may carry. Nothing checks a document
// against `requiredFields`; both lists only declare fields and their references.
class MetaBlock {
 public:
  MetaBlock() = default;
  MetaBlock(const std::vector<Field>& requiredFields, const std::vector<Field>& optionalFields);

  // Appends to both lists; fields already present stay.
  void deserialize(const YAML::Node& node, DialectReader& reader);

  std::vector<Field> requiredFields;
  std::vector<Field> optionalFields;
};
