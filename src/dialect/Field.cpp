#include "dialect/Field.h"

#include <stdexcept>
#include <utility>

#include <yaml-cpp/yaml.h>

Field::Field(std::string name, const std::vector<Reference>& references)
    : name(std::move(name)), references(references) {}

void Field::deserialize(const YAML::Node& node) {
  if (!node["name"].IsDefined()) {
    throw std::runtime_error("Field node does not have a 'name' attribute.");
  }
  name = node["name"].as<std::string>();
  if (const YAML::Node list = node["references"]; list.IsDefined()) {
    references = Reference::deserializeList(list);
  }
}
