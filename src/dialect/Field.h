#pragma once

#include <string>
#include <vector>

#include "dialect/Reference.h"

namespace YAML {
class Node;
}
class DialectReader;

// A meta-block field; its references say which values its value may name.
class Field {
 public:
  Field() = default;
  Field(std::string name, const std::vector<Reference>& references);

  void deserialize(const YAML::Node& node, DialectReader& reader);

  std::string name;
  std::vector<Reference> references;
};
