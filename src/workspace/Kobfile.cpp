/*
 * Reads the project file through yaml-cpp. readChecks keeps each "checks" entry whose code and
 * level are both scalars and records a fault, with its place, for any entry that is not. Then
 * deserialize sets bibtex from the builder's "bibtex", or clears it. A non-mapping "checks" is one
 * fault; a missing or null one gives none.
 */
#include "workspace/Kobfile.h"

#include <yaml-cpp/yaml.h>

namespace {

Kobfile::Mark markOf(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  // A negative line or column clamps to 0 rather than wrapping round in the unsigned cast.
  return Kobfile::Mark{static_cast<uint32_t>(mark.line < 0 ? 0 : mark.line),
                       static_cast<uint32_t>(mark.column < 0 ? 0 : mark.column)};
}

}  // namespace

Kobfile::Kobfile(const std::filesystem::path& projectFolder) {
  deserialize(YAML::LoadFile((projectFolder / "Kobfile").string()));
}

void Kobfile::deserialize(const YAML::Node& node) {
  const YAML::Node& root = node;
  readChecks(root);
  const YAML::Node builder = root["builder"];
  if (builder.IsDefined()) {
    const YAML::Node& constBuilder = builder;
    const YAML::Node value = constBuilder["bibtex"];
    if (value.IsDefined()) {
      // as throws when the value cannot convert; checks and faults are already set by then.
      bibtex = value.as<std::string>();
      return;
    }
  }
  bibtex.clear();
}

void Kobfile::readChecks(const YAML::Node& root) {
  checks.clear();
  faults.clear();
  // A root that is not a mapping yields no checks and no faults.
  if (!root.IsMap()) return;
  const YAML::Node entry = root["checks"];
  if (!entry.IsDefined() || entry.IsNull()) return;
  if (!entry.IsMap()) {
    faults.push_back(Fault{markOf(entry), "'checks' must map the code of each check to its level"});
    return;
  }
  for (const auto& pair : entry) {
    if (!pair.first.IsScalar()) {
      faults.push_back(Fault{markOf(pair.first), "the code of a check must be a name"});
    } else if (!pair.second.IsScalar()) {
      faults.push_back(Fault{markOf(pair.second), "the level of '" + pair.first.Scalar() +
                                                      "' must be one word: error, warning, information, hint or off"});
    } else {
      checks.push_back(CheckLevel{pair.first.Scalar(), pair.second.Scalar(), markOf(pair.first), markOf(pair.second)});
    }
  }
}
