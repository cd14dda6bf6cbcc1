#pragma once

#include <filesystem>
#include <string>

namespace YAML {
class Node;
}

// The project file: a YAML mapping whose "builder" entry may name the
// project's bibliography under "bibtex". Its presence alone marks a project
// folder; this reader defines its content for whoever needs it.
class Kobfile {
 public:
  // Reads the file named "Kobfile" in the folder; yaml-cpp's errors pass.
  explicit Kobfile(const std::filesystem::path& projectFolder);

  void deserialize(const YAML::Node& node);

  std::string bibtex;
};
