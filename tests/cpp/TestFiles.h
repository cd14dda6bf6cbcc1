#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/KobuDocument.h"
#include "document/Parser.h"

// The folder of this test process's files, removed when the process ends.
// It is named after the process, since ctest runs tests in parallel.
class TestFolder {
 public:
  TestFolder() : path(std::filesystem::path(testing::TempDir()) / ("kobu-test-" + std::to_string(::getpid()))) {}
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  const std::filesystem::path path;
};

// A fresh file holding exactly these bytes, in a folder of its own.
inline std::filesystem::path writeTempFile(const std::string& bytes, const std::string& name = "doc.kob") {
  static TestFolder root;
  static int counter = 0;
  std::filesystem::path folder = root.path / std::to_string(counter++);
  std::filesystem::create_directories(folder);
  std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The parser of the tests, which run on one thread.
inline Parser& testParser() {
  static Parser parser;
  return parser;
}

// A document of the text, in a file that holds it.
inline std::unique_ptr<KobuDocument> documentFromText(const std::string& text) {
  return std::make_unique<KobuDocument>(writeTempFile(text), text, testParser());
}

// The document the grammar's worked example shows; it parses cleanly.
inline const std::string workedExample =
    ".include intro.kob\n"
    "\n"
    ".Section Results\n"
    "  label: sec-results\n"
    "\n"
    "We measure $x^2$ with .emph:care and \"this\".ref.fig1 here.\n"
    "Second line.\n"
    "\n"
    "\n"
    ".Theorem:\n"
    "  label: thm-main\n"
    "\n"
    "  Every even number is even.\n";
