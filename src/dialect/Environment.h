#pragma once

#include <string>
#include <vector>

#include "dialect/IDescribable.h"
#include "dialect/MetaBlock.h"
#include "dialect/Reference.h"

namespace YAML {
class Node;
}
class DialectReader;

// A kind of environment. One list serves short inner, verbose inner and outer
// environments alike. With references, the environment's body names a value.
class Environment : public IDescribable {
 public:
  Environment() = default;
  Environment(std::string name, std::string description, bool fragile, const std::vector<Reference>& references,
              MetaBlock metaBlock);

  void deserialize(const YAML::Node& node, DialectReader& reader);

  std::string getDescription() const override;
  std::string getName() const override;

  std::string name;
  std::string description;
  bool fragile = false;
  std::vector<Reference> references;
  MetaBlock metaBlock;
};
