#pragma once

#include "dialect/Structure.h"

// A kind of kobject (the type word of a ".Type:" line), with the fields of its meta block.
class Kobject : public Structure {
 public:
  using Structure::Structure;

  void deserialize(const YAML::Node& node, DialectReader& reader);
};
