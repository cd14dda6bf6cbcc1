#pragma once

#include <string>

#include "dialect/IDescribable.h"
#include "dialect/MetaBlock.h"

namespace YAML {
class Node;
}

// A kind of document part (the type word of a heading), with the fields of its meta block.
class DocumentPart : public IDescribable {
 public:
  DocumentPart() = default;
  DocumentPart(std::string name, std::string description, MetaBlock metaBlock);

  void deserialize(const YAML::Node& node);

  std::string getDescription() const override;
  std::string getName() const override;

  std::string name;
  std::string description;
  MetaBlock metaBlock;
};
