#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The bytes of a document's file, read only from a regular file (links
// followed) of at most sizeLimit bytes, so that a device, a pipe or a huge
// file cannot stall or exhaust the engine; or why they could not be read.
class DocumentFile {
 public:
  static constexpr std::uintmax_t sizeLimit = 64 * 1024 * 1024;

  explicit DocumentFile(const std::filesystem::path& path);

  bool read() const { return problem.empty(); }

  // The whole file, line ends untouched, when it was read.
  std::string text;
  // Empty when the file was read; otherwise names the path and the reason.
  std::string problem;
  // The path holds something that is no document: a folder, a device, a
  // pipe, or a file larger than sizeLimit; other problems are those of
  // opening or reading, such as a missing file.
  bool refused = false;

 private:
  void readFrom(const std::filesystem::path& path);
};
