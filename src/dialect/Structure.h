#pragma once

#include <string>

#include "dialect/IDescribable.h"
#include "dialect/MetaBlock.h"
#include "dialect/NameSyntax.h"

namespace YAML {
class Node;
}
class DialectReader;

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
  // Reads an entry whose name documents write as a type of `kind`.
  void read(const YAML::Node& node, DialectReader& reader, NameSyntax::Kind kind);
};
