#pragma once

#include <cstdint>
#include <string>

namespace YAML {
class Node;
}

// Reads a dialect file into a YAML tree. Only a regular file (after
// following links) of at most maxBytes is read, so that a device, a FIFO or
// a huge file named by mistake fails at once with a message instead of
// hanging or filling memory.
class DialectFile {
 public:
  static constexpr std::uintmax_t maxBytes = 8 * 1024 * 1024;

  // Throws std::invalid_argument for a path holding a NUL character (the
  // system would read the file named by its prefix), std::runtime_error when
  // the path cannot be read as a dialect, and YAML::ParserException for text
  // that is not YAML.
  static YAML::Node load(const std::string& path);

 private:
  static std::string read(const std::string& path);
};
