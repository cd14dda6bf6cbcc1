/*
 * Reads a shorthand entry whose keys leave out "name", so openEntry rejects one given there;
 * description is required, while references and meta_block may be absent.
 */
#include "dialect/Shorthand.h"

#include <utility>

#include <yaml-cpp/yaml.h>

#include "dialect/DialectReader.h"

Shorthand::Shorthand(std::string name, std::string description, const std::vector<Reference>& references,
                     MetaBlock metaBlock)
    : name(std::move(name)),
      description(std::move(description)),
      references(references),
      metaBlock(std::move(metaBlock)) {}

void Shorthand::deserialize(const YAML::Node& node, DialectReader& reader) {
  reader.openEntry(node, {"description", "references", "meta_block"});
  description = reader.string(node, "description");
  references = Reference::deserializeList(node, reader);
  reader.child(node, "meta_block", [&](const YAML::Node& block) { metaBlock.deserialize(block, reader); });
}
