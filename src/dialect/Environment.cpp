#include "dialect/Environment.h"

#include <stdexcept>
#include <utility>

#include <yaml-cpp/yaml.h>

Environment::Environment(std::string name, std::string description, bool fragile,
                         const std::vector<Reference>& references, MetaBlock metaBlock)
    : name(std::move(name)),
      description(std::move(description)),
      fragile(fragile),
      references(references),
      metaBlock(std::move(metaBlock)) {}

void Environment::deserialize(const YAML::Node& node) {
  if (!node["name"].IsDefined() || !node["description"].IsDefined()) {
    throw std::runtime_error("InnerEnvironment YAML node is missing 'name' or 'description'");
  }
  name = node["name"].as<std::string>();
  description = node["description"].as<std::string>();
  // Anything but a YAML boolean, including no value, leaves it false.
  fragile = node["fragile"].as<bool>(false);
  if (const YAML::Node list = node["references"]; list.IsDefined()) {
    references = Reference::deserializeList(list);
  }
  if (const YAML::Node block = node["meta_block"]; block.IsDefined()) {
    metaBlock.deserialize(block);
  }
}

std::string Environment::getDescription() const { return description; }

std::string Environment::getName() const { return name; }
