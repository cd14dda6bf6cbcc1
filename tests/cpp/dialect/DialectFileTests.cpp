/*
 * Tests DialectFile::load, which reads a dialect as YAML. It follows a symbolic link to a regular
 * file. It accepts a file of exactly maxBytes and refuses one byte more. Missing files, folders,
 * FIFOs, devices and paths containing a NUL are each refused with their own message. yaml-cpp
 * parse errors pass through as YAML::ParserException with UTF-8 text.
 */
#include "dialect/DialectFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "TestFiles.h"
#include "base/Utf8.h"

namespace {

namespace fs = std::filesystem;

// The message of the load's failure, or "" when it succeeds.
std::string failureOf(const std::string& path) {
  // Any std::exception counts, so the table below can compare exact message texts, with "" marking
  // success.
  try {
    DialectFile::load(path);
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(DialectFileTest, ReadsOnlyARegularFileWithinTheLimit) {
  const fs::path file = writeTempFile("name: linked\n", "dialect.yaml");
  const fs::path folder = file.parent_path();
  fs::create_symlink(file, folder / "link.yaml");
  EXPECT_EQ(DialectFile::load((folder / "link.yaml").string())["name"].as<std::string>(), "linked");

  // Exactly at the limit, and one byte past it.
  const std::string filler = "a: b\n#";
  // The filler plus the padding total exactly maxBytes. The "#" turns the padding into a YAML
  // comment, so the file still parses to a: b.
  std::ofstream(folder / "limit.yaml") << filler << std::string(DialectFile::maxBytes - filler.size(), 'x');
  EXPECT_EQ(DialectFile::load((folder / "limit.yaml").string())["a"].as<std::string>(), "b");
  // One byte over the limit; this file is refused below with the 8 MiB message.
  std::ofstream(folder / "large.yaml") << filler << std::string(DialectFile::maxBytes + 1 - filler.size(), 'x');

  // The FIFO and the link to /dev/zero both lead to something that is not a regular file, while
  // the link to a regular file above was read.
  ASSERT_EQ(::mkfifo((folder / "fifo.yaml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "zero.yaml");
  fs::create_directory(folder / "folder.yaml");

  // Messages show the path in single quotes.
  const auto quoted = [&](const char* name) { return "'" + (folder / name).string() + "'"; };
  const struct {
    const char* name;
    std::string message;
  } refused[] = {
      {"missing.yaml", "cannot read the dialect file " + quoted("missing.yaml") + ": No such file or directory"},
      {"folder.yaml", "the dialect path " + quoted("folder.yaml") + " is a folder, not a file"},
      {"fifo.yaml", "the dialect path " + quoted("fifo.yaml") + " is not a regular file"},
      {"zero.yaml", "the dialect path " + quoted("zero.yaml") + " is not a regular file"},
      {"large.yaml", "the dialect file " + quoted("large.yaml") + " is larger than 8 MiB"},
  };
  for (const auto& testCase : refused) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(failureOf((folder / testCase.name).string()), testCase.message);
  }
}

TEST(DialectFileTest, APathWithANulIsRefusedNotCut) {
  const fs::path file = writeTempFile("name: prefix\n", "dialect.yaml");
  try {
    // The NUL and the text after it are part of the std::string. Reading only up to the NUL would
    // open the real file, which FAIL reports.
    DialectFile::load(file.string() + std::string(1, '\0') + "ignored");
    FAIL() << "the file named by the prefix was read";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "the dialect path contains a NUL character");
  }
}

TEST(DialectFileTest, YamlErrorsKeepTheirFormAndAreUtf8) {
  // The description holds an escape yaml-cpp does not know, followed by a byte that is not UTF-8.
  // The expected message shows that byte as \xFF, which keeps the message valid UTF-8.
  const fs::path file = writeTempFile("description: \"\\\xFF\"\n", "dialect.yaml");
  try {
    DialectFile::load(file.string());
    FAIL() << "the bad escape was read";
  } catch (const YAML::ParserException& error) {
    EXPECT_STREQ(error.what(), "yaml-cpp: error at line 1, column 17: unknown escape character: \\xFF");
    EXPECT_FALSE(Utf8::firstInvalidByte(error.what()));
  }
}

}  // namespace
