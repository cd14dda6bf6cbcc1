/*
 * Fills a Dialect from a YAML tree through one DialectReader, which checks keys, types and names
 * and collects warnings. The top-level keys are checked first, then the scalar fields are read.
 * The three element lists follow, each refusing repeated names within itself, and then the two
 * optional shorthands. Last, the implicit outer environment's name is checked, and a warning is
 * recorded when no environment declares it. A fault throws from the reader partway through.
 */
#include "dialect/Dialect.h"

#include <algorithm>

#include <yaml-cpp/yaml.h>

#include "dialect/DialectReader.h"

namespace {

// Reads the list under `key`, refusing two elements of one name.
template <typename Element>
void readElements(DialectReader& reader, const YAML::Node& root, const char* key, const std::string& what,
                  std::vector<std::shared_ptr<Element>>& elements) {
  // Claims are kept per list, so a kobject and an environment may share a name.
  DialectReader::Claims claims;
  reader.list(root, key, [&](const YAML::Node& entry) {
    auto element = std::make_shared<Element>();
    element->deserialize(entry, reader);
    // Claimed after deserialize, so faults inside the entry are reported first; a repeat is
    // located at the entry's "name" node.
    reader.claim(claims, element->name, entry["name"], what);
    elements.push_back(std::move(element));
  });
}

std::shared_ptr<Shorthand> readShorthand(DialectReader& reader, const YAML::Node& shorthands, const char* name) {
  std::shared_ptr<Shorthand> shorthand;
  reader.child(shorthands, name, [&](const YAML::Node& entry) {
    // The shorthand is created only inside the callback, so a missing key leaves the result null.
    shorthand = std::make_shared<Shorthand>();
    shorthand->deserialize(entry, reader);
    // Overwrites any name from deserialize with the key, "hash" or "at".
    shorthand->name = name;
  });
  return shorthand;
}

}  // namespace

void Dialect::deserialize(const YAML::Node& root) {
  DialectReader reader;
  reader.openEntry(root, {"name", "version_code", "version_name", "description", "implicit_outer_environment",
                          "document_parts", "kobjects", "environments", "shorthands"});
  name = reader.string(root, "name");
  versionCode = reader.string(root, "version_code");
  versionName = reader.string(root, "version_name");
  description = reader.string(root, "description");
  implicitOuterEnvironment = reader.string(root, "implicit_outer_environment");
  // The shorthands mapping must be present even though both of its keys are optional.
  reader.require(root, "shorthands");

  readElements(reader, root, "document_parts", "document part", documentParts);
  readElements(reader, root, "kobjects", "kobject", kobjects);
  readElements(reader, root, "environments", "environment", environments);

  reader.child(root, "shorthands", [&](const YAML::Node& shorthands) {
    reader.openEntry(shorthands, {"hash", "at"});
    hashShorthand = readShorthand(reader, shorthands, "hash");
    atShorthand = readShorthand(reader, shorthands, "at");
  });

  // Nothing reads the implicit environment's entry, and dialects in use name
  // one they do not declare: that is worth a warning, not a refusal.
  reader.checkName(root, "implicit_outer_environment", implicitOuterEnvironment, NameSyntax::Kind::EnvironmentType);
  // Must come after the environments are read, since it searches them.
  const bool known = std::any_of(environments.begin(), environments.end(), [&](const auto& environment) {
    return environment->name == implicitOuterEnvironment;
  });
  if (!known) {
    reader.warn(root["implicit_outer_environment"], "implicit_outer_environment names no environment of the dialect: " +
                                                        DialectReader::quoted(implicitOuterEnvironment));
  }
  // Copied last, so warnings reach the dialect only when every step above succeeds.
  warnings = reader.warnings();
}
