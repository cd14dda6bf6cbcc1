/*
 * Reads a meta-block field entry: only name and references may appear, the name must parse as a
 * YAML key, and absent references give an empty list.
 */
#include "dialect/Field.h"

#include <utility>

#include <yaml-cpp/yaml.h>

#include "dialect/DialectReader.h"

Field::Field(std::string name, const std::vector<Reference>& references)
    : name(std::move(name)), references(references) {}

void Field::deserialize(const YAML::Node& node, DialectReader& reader) {
  reader.openEntry(node, {"name", "references"});
  name = reader.string(node, "name");
  reader.checkName(node, "name", name, NameSyntax::Kind::MetaKey);
  references = Reference::deserializeList(node, reader);
}
