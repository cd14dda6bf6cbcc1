/*
 * Builds environments directly or from a dialect entry, which is opened, its name checked against
 * the grammar's environment forms, then its description, references and meta block read.
 */
#include "dialect/Environment.h"

#include <utility>

#include <yaml-cpp/yaml.h>

#include "dialect/DialectReader.h"

Environment::Environment(std::string name, std::string description, bool fragile,
                         const std::vector<Reference>& references, MetaBlock metaBlock)
    : name(std::move(name)),
      description(std::move(description)),
      fragile(fragile),
      references(references),
      metaBlock(std::move(metaBlock)) {}

void Environment::deserialize(const YAML::Node& node, DialectReader& reader) {
  reader.openEntry(node, {"name", "description", "fragile", "references", "meta_block"});
  name = reader.string(node, "name");
  // Fragile is read before the name check because it picks which grammar form the name must fit;
  // absent or empty it reads as false, leaving the three ordinary forms.
  fragile = reader.flag(node, "fragile");
  // "fragile" declares the verbatim form "!type:", so that form must be writable.
  reader.checkName(node, "name", name,
                   fragile ? NameSyntax::Kind::FragileEnvironmentType : NameSyntax::Kind::EnvironmentType);
  description = reader.string(node, "description");
  references = Reference::deserializeList(node, reader);
  reader.child(node, "meta_block", [&](const YAML::Node& block) { metaBlock.deserialize(block, reader); });
}

std::string Environment::getDescription() const { return description; }

std::string Environment::getName() const { return name; }
