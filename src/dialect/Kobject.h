#pragma once

#include <string>

#include "dialect/IDescribable.h"
#include "dialect/MetaBlock.h"

namespace YAML {
class Node;
}

// A kind of kobject, with the fields of its meta block.
class Kobject : public IDescribable {
 public:
  Kobject() = default;
  Kobject(std::string name, std::string description, MetaBlock metaBlock);

  void deserialize(const YAML::Node& node);

  std::string getDescription() const override;
  std::string getName() const override;

  std::string name;
  std::string description;
  MetaBlock metaBlock;
};
