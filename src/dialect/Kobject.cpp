#include "dialect/Kobject.h"

#include <stdexcept>
#include <utility>

#include <yaml-cpp/yaml.h>

Kobject::Kobject(std::string name, std::string description, MetaBlock metaBlock)
    : name(std::move(name)), description(std::move(description)), metaBlock(std::move(metaBlock)) {}

void Kobject::deserialize(const YAML::Node& node) {
  if (!node["name"].IsDefined() || !node["description"].IsDefined()) {
    throw std::runtime_error("Kobject YAML node is missing 'name' or 'description'");
  }
  name = node["name"].as<std::string>();
  description = node["description"].as<std::string>();
  if (const YAML::Node block = node["meta_block"]; block.IsDefined()) {
    metaBlock.deserialize(block);
  }
}

std::string Kobject::getDescription() const { return description; }

std::string Kobject::getName() const { return name; }
