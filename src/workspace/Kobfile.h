#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

// The project file: a YAML mapping whose "builder" entry may name the
// project's bibliography under "bibtex", and whose "checks" entry sets the
// level of each check by its code. Its presence alone marks a project
// folder; this reader defines its content for whoever needs it.
class Kobfile {
 public:
  // A place in the file, lines and columns from 0.
  struct Mark {
    uint32_t line = 0;
    uint32_t column = 0;
  };

  // One entry of "checks", as written.
  struct CheckLevel {
    std::string code;
    std::string level;
    Mark codeMark;
    Mark levelMark;
  };

  // An entry of "checks" that cannot be read as a code and its level.
  struct Fault {
    Mark mark;
    std::string message;
  };

  // Reads the file named "Kobfile" in the folder; yaml-cpp's errors pass.
  explicit Kobfile(const std::filesystem::path& projectFolder);

  void deserialize(const YAML::Node& node);

  std::string bibtex;
  std::vector<CheckLevel> checks;
  std::vector<Fault> faults;

 private:
  // Read before the builder, whose faults throw.
  void readChecks(const YAML::Node& root);
};
