#include "workspace/Kobfile.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

template <typename Expected>
bool isA(const YAML::Exception& error) {
  return dynamic_cast<const Expected*>(&error) != nullptr;
}

TEST(KobfileTest, ReadsTheBibliographyOfTheBuilder) {
  const struct {
    const char* text;
    std::optional<std::string> bibtex;
    bool (*isExpected)(const YAML::Exception&);
  } cases[] = {
      {"", "", nullptr},
      {"other: 1\n", "", nullptr},
      {"builder:\n", "", nullptr},
      {"builder:\n  engine: latex\n", "", nullptr},
      {"builder:\n  bibtex: refs.bib\n", "refs.bib", nullptr},
      {"builder: {bibtex: 'my refs.bib', other: x}\nbibtex: top.bib\n", "my refs.bib", nullptr},
      {"builder:\n  bibtex:\n", "null", nullptr},
      {"builder: make\n", std::nullopt, isA<YAML::BadSubscript>},
      {"builder:\n  bibtex:\n    file: refs.bib\n", std::nullopt, isA<YAML::BadConversion>},
      {"builder:\n  bibtex: [a.bib, b.bib]\n", std::nullopt, isA<YAML::BadConversion>},
      {"builder: {bibtex: [\n", std::nullopt, isA<YAML::ParserException>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path folder = writeTempFile(c.text, "Kobfile").parent_path();
    if (c.bibtex) {
      EXPECT_EQ(Kobfile(folder).bibtex, *c.bibtex);
      continue;
    }
    try {
      Kobfile kobfile(folder);
      ADD_FAILURE() << "read " << kobfile.bibtex;
    } catch (const YAML::Exception& error) {
      EXPECT_TRUE(c.isExpected(error)) << error.what();
    }
  }
}

TEST(KobfileTest, MissingFileRaisesBadFile) {
  const fs::path folder = writeTempFile("", "unused").parent_path();
  EXPECT_THROW(Kobfile{folder}, YAML::BadFile);
}

}  // namespace
