#include "dialect/Dialect.h"

#include <stdexcept>

#include <yaml-cpp/yaml.h>

namespace {

template <typename Element>
void appendElements(const YAML::Node& sequence, std::vector<std::shared_ptr<Element>>& elements) {
  for (const YAML::Node& entry : sequence) {
    auto element = std::make_shared<Element>();
    element->deserialize(entry);
    elements.push_back(std::move(element));
  }
}

std::shared_ptr<Shorthand> readShorthand(const YAML::Node& entry, const std::string& name) {
  auto shorthand = std::make_shared<Shorthand>();
  shorthand->deserialize(entry);
  shorthand->name = name;
  return shorthand;
}

}  // namespace

void Dialect::deserialize(const YAML::Node& root) {
  for (const char* key : {"name", "version_code", "version_name", "description", "implicit_outer_environment"}) {
    if (!root[key].IsDefined()) {
      throw std::runtime_error("Template YAML node is missing one or more required fields.");
    }
  }
  name = root["name"].as<std::string>();
  versionCode = root["version_code"].as<std::string>();
  versionName = root["version_name"].as<std::string>();
  description = root["description"].as<std::string>();
  implicitOuterEnvironment = root["implicit_outer_environment"].as<std::string>();

  if (const YAML::Node list = root["document_parts"]; list.IsDefined()) {
    appendElements(list, documentParts);
  }
  if (const YAML::Node list = root["kobjects"]; list.IsDefined()) {
    appendElements(list, kobjects);
  }
  if (const YAML::Node list = root["environments"]; list.IsDefined()) {
    appendElements(list, environments);
  }

  // "shorthands" is required: subscripting it when absent raises yaml-cpp's
  // invalid-node error, which names the key.
  const YAML::Node shorthands = root["shorthands"];
  if (const YAML::Node entry = shorthands["hash"]; entry.IsDefined()) {
    hashShorthand = readShorthand(entry, "hash");
  }
  if (const YAML::Node entry = shorthands["at"]; entry.IsDefined()) {
    atShorthand = readShorthand(entry, "at");
  }
}
