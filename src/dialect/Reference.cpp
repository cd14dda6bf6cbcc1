#include "dialect/Reference.h"

#include <stdexcept>

#include <yaml-cpp/yaml.h>

Reference::Reference(const std::string& metaKey, const std::string& structureType, const std::string& structureName)
    : metaKey(metaKey), structureType(structureType), structureName(structureName) {
  if (this->metaKey.empty()) {
    throw std::invalid_argument("The 'meta_key' field is required.");
  }
}

void Reference::deserialize(const YAML::Node& node) {
  if (!node["meta_key"].IsDefined()) {
    throw std::runtime_error("Reference YAML node is missing 'meta_key'");
  }
  metaKey = node["meta_key"].as<std::string>();
  if (node["structure_type"].IsDefined()) {
    structureType = node["structure_type"].as<std::string>();
  }
  if (node["structure_name"].IsDefined()) {
    structureName = node["structure_name"].as<std::string>();
  }
}

std::vector<Reference> Reference::deserializeList(const YAML::Node& sequence) {
  std::vector<Reference> references;
  for (const YAML::Node& element : sequence) {
    Reference reference;
    reference.deserialize(element);
    references.push_back(std::move(reference));
  }
  return references;
}
