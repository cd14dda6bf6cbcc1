/*
 * Reads a meta block's two field lists, appending each field to whatever the block already holds.
 */
#include "dialect/MetaBlock.h"

#include <yaml-cpp/yaml.h>

#include "dialect/DialectReader.h"

MetaBlock::MetaBlock(const std::vector<Field>& requiredFields, const std::vector<Field>& optionalFields)
    : requiredFields(requiredFields), optionalFields(optionalFields) {}

void MetaBlock::deserialize(const YAML::Node& node, DialectReader& reader) {
  reader.openEntry(node, {"required_fields", "optional_fields"});
  // A key is either required or optional, and declared once.
  DialectReader::Claims claims;
  // Each field is read in full before its name is claimed, so a name repeated in either list is
  // reported at the later field's name node.
  const auto appendFields = [&](const char* key, std::vector<Field>& fields) {
    reader.list(node, key, [&](const YAML::Node& element) {
      Field field;
      field.deserialize(element, reader);
      reader.claim(claims, field.name, element["name"], "field");
      fields.push_back(std::move(field));
    });
  };
  appendFields("required_fields", requiredFields);
  appendFields("optional_fields", optionalFields);
}
