/*
 * Holds the reading and describable accessors that document parts and kobjects share; each
 * subclass calls read with its own name kind.
 */
#include "dialect/Structure.h"

#include <utility>

#include <yaml-cpp/yaml.h>

#include "dialect/DialectReader.h"

Structure::Structure(std::string name, std::string description, MetaBlock metaBlock)
    : name(std::move(name)), description(std::move(description)), metaBlock(std::move(metaBlock)) {}

void Structure::read(const YAML::Node& node, DialectReader& reader, NameSyntax::Kind kind) {
  reader.openEntry(node, {"name", "description", "meta_block"});
  name = reader.string(node, "name");
  // The name is checked before description is read, so a bad name is reported even when
  // description is also missing.
  reader.checkName(node, "name", name, kind);
  description = reader.string(node, "description");
  reader.child(node, "meta_block", [&](const YAML::Node& block) { metaBlock.deserialize(block, reader); });
}

std::string Structure::getDescription() const { return description; }

std::string Structure::getName() const { return name; }
