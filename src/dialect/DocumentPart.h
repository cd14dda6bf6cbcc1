#pragma once

#include "dialect/Structure.h"

// A kind of document part (the type word of a heading), with the fields of its meta block.
class DocumentPart : public Structure {
 public:
  using Structure::Structure;

  void deserialize(const YAML::Node& node, DialectReader& reader);
};
