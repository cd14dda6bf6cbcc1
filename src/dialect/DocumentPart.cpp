#include "dialect/DocumentPart.h"

#include <stdexcept>
#include <utility>

#include <yaml-cpp/yaml.h>

DocumentPart::DocumentPart(std::string name, std::string description, MetaBlock metaBlock)
    : name(std::move(name)), description(std::move(description)), metaBlock(std::move(metaBlock)) {}

void DocumentPart::deserialize(const YAML::Node& node) {
  if (!node["name"].IsDefined() || !node["description"].IsDefined()) {
    throw std::runtime_error("DocumentPart YAML node is missing 'name' or 'description'");
  }
  name = node["name"].as<std::string>();
  description = node["description"].as<std::string>();
  if (const YAML::Node block = node["meta_block"]; block.IsDefined()) {
    metaBlock.deserialize(block);
  }
}

std::string DocumentPart::getDescription() const { return description; }

std::string DocumentPart::getName() const { return name; }
