/*
 * Builds references directly, where an empty meta key throws, or from dialect entries, where the
 * meta key must parse as a YAML key and the two restrictions are optional strings.
 */
#include "dialect/Reference.h"

#include <stdexcept>

#include <yaml-cpp/yaml.h>

#include "dialect/DialectReader.h"

Reference::Reference(const std::string& metaKey, const std::string& structureType, const std::string& structureName)
    : metaKey(metaKey), structureType(structureType), structureName(structureName) {
  if (this->metaKey.empty()) {
    throw std::invalid_argument("The 'meta_key' field is required.");
  }
}

void Reference::deserialize(const YAML::Node& node, DialectReader& reader) {
  reader.openEntry(node, {"meta_key", "structure_type", "structure_name"});
  metaKey = reader.string(node, "meta_key");
  reader.checkName(node, "meta_key", metaKey, NameSyntax::Kind::MetaKey);
  // has guards each restriction, so a missing one is no error and the member keeps its current
  // value; a given one must still read as a string.
  if (reader.has(node, "structure_type")) structureType = reader.string(node, "structure_type");
  if (reader.has(node, "structure_name")) structureName = reader.string(node, "structure_name");
}

// Elements are read in list order, and the first faulty element throws, discarding those already
// read.
std::vector<Reference> Reference::deserializeList(const YAML::Node& entry, DialectReader& reader) {
  std::vector<Reference> references;
  reader.list(entry, "references", [&](const YAML::Node& element) {
    Reference reference;
    reference.deserialize(element, reader);
    references.push_back(std::move(reference));
  });
  return references;
}
