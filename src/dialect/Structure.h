#pragma once

#include <string>

#include "dialect/IDescribable.h"
#include "dialect/MetaBlock.h"

namespace YAML {
class Node;
}

// What document parts and kobjects share: a type word, its description and
// the fields of its meta block.
class Structure : public IDescribable {
 public:
  Structure() = default;
  Structure(std::string name, std::string description, MetaBlock metaBlock);

  std::string getDescription() const override;
  std::string getName() const override;

  std::string name;
  std::string description;
  MetaBlock metaBlock;

 protected:
  // Reads an entry; `kind` names it in the message for a missing name or description.
  void read(const YAML::Node& node, const std::string& kind);
};
