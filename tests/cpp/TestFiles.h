#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/KobuDocument.h"

// A fresh file under the temporary folder holding exactly these bytes. The
// folder is named after the process too, since ctest runs tests in parallel.
inline std::filesystem::path writeTempFile(const std::string& bytes,
                                           const std::string& name = "doc.kob") {
  static std::atomic<int> counter{0};
  std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) /
      ("kobu-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(folder);
  std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A document read from a file that holds the text.
inline std::unique_ptr<KobuDocument> documentFromText(const std::string& text) {
  return std::make_unique<KobuDocument>(writeTempFile(text));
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
