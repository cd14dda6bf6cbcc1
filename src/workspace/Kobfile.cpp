#include "workspace/Kobfile.h"

#include <yaml-cpp/yaml.h>

Kobfile::Kobfile(const std::filesystem::path& projectFolder) {
  deserialize(YAML::LoadFile((projectFolder / "Kobfile").string()));
}

void Kobfile::deserialize(const YAML::Node& node) {
  const YAML::Node& root = node;
  const YAML::Node builder = root["builder"];
  if (builder.IsDefined()) {
    const YAML::Node& constBuilder = builder;
    const YAML::Node value = constBuilder["bibtex"];
    if (value.IsDefined()) {
      bibtex = value.as<std::string>();
      return;
    }
  }
  bibtex.clear();
}
