#include "dialect/MetaBlock.h"

#include <yaml-cpp/yaml.h>

namespace {

void appendFields(const YAML::Node& sequence, std::vector<Field>& fields) {
  for (const YAML::Node& element : sequence) {
    Field field;
    field.deserialize(element);
    fields.push_back(std::move(field));
  }
}

}  // namespace

MetaBlock::MetaBlock(const std::vector<Field>& requiredFields, const std::vector<Field>& optionalFields)
    : requiredFields(requiredFields), optionalFields(optionalFields) {}

void MetaBlock::deserialize(const YAML::Node& node) {
  if (const YAML::Node list = node["required_fields"]; list.IsDefined()) {
    appendFields(list, requiredFields);
  }
  if (const YAML::Node list = node["optional_fields"]; list.IsDefined()) {
    appendFields(list, optionalFields);
  }
}
