#include "dialect/Shorthand.h"

#include <stdexcept>
#include <utility>

#include <yaml-cpp/yaml.h>

Shorthand::Shorthand(std::string name, std::string description, const std::vector<Reference>& references,
                     MetaBlock metaBlock)
    : name(std::move(name)),
      description(std::move(description)),
      references(references),
      metaBlock(std::move(metaBlock)) {}

void Shorthand::deserialize(const YAML::Node& node) {
  if (!node["description"].IsDefined()) {
    throw std::runtime_error("Shorthand YAML node is missing a 'description'");
  }
  description = node["description"].as<std::string>();
  if (const YAML::Node list = node["references"]; list.IsDefined()) {
    references = Reference::deserializeList(list);
  }
  if (const YAML::Node block = node["meta_block"]; block.IsDefined()) {
    metaBlock.deserialize(block);
  }
}
