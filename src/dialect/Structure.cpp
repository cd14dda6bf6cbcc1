#include "dialect/Structure.h"

#include <stdexcept>
#include <utility>

#include <yaml-cpp/yaml.h>

Structure::Structure(std::string name, std::string description, MetaBlock metaBlock)
    : name(std::move(name)), description(std::move(description)), metaBlock(std::move(metaBlock)) {}

void Structure::read(const YAML::Node& node, const std::string& kind) {
  if (!node["name"].IsDefined() || !node["description"].IsDefined()) {
    throw std::runtime_error(kind + " YAML node is missing 'name' or 'description'");
  }
  name = node["name"].as<std::string>();
  description = node["description"].as<std::string>();
  if (const YAML::Node block = node["meta_block"]; block.IsDefined()) {
    metaBlock.deserialize(block);
  }
}

std::string Structure::getDescription() const { return description; }

std::string Structure::getName() const { return name; }
