#pragma once

#include <string>
#include <vector>

#include "dialect/MetaBlock.h"
#include "dialect/Reference.h"

namespace YAML {
class Node;
}
class DialectReader;

// The label after "#" ("hash") or "@" ("at") of a verbose inner environment.
// The file's entry has no name: the reader sets it from the entry's key.
class Shorthand {
 public:
  Shorthand() = default;
  Shorthand(std::string name, std::string description, const std::vector<Reference>& references, MetaBlock metaBlock);

  void deserialize(const YAML::Node& node, DialectReader& reader);

  std::string name;
  std::string description;
  std::vector<Reference> references;
  MetaBlock metaBlock;
};
