/*
 * Tests how Kobfile reads the Kobfile in a folder. Type errors in the builder's bibtex entry
 * surface as yaml-cpp exceptions, and the test checks their dynamic type. Bad entries under checks
 * become faults that carry their place instead of throwing. A folder without a Kobfile raises
 * YAML::BadFile.
 */
#include "workspace/Kobfile.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Tells whether the exception has the given dynamic type; each instantiation serves as a case's
// predicate pointer.
template <typename Expected>
bool isA(const YAML::Exception& error) {
  return dynamic_cast<const Expected*>(&error) != nullptr;
}

TEST(KobfileTest, ReadsTheBibliographyOfTheBuilder) {
  // Each case holds the file text and either the bibtex value read or, when that is nullopt, a
  // predicate the thrown exception must satisfy. A missing builder or bibtex reads as an empty
  // string, while an empty bibtex scalar reads as the text null.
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
    // A case with a value expects the constructor to succeed and yield exactly that value.
    if (c.bibtex) {
      EXPECT_EQ(Kobfile(folder).bibtex, *c.bibtex);
      continue;
    }
    try {
      Kobfile kobfile(folder);
      // This line runs only when the constructor did not throw, which fails the case and shows
      // what was read.
      ADD_FAILURE() << "read " << kobfile.bibtex;
    } catch (const YAML::Exception& error) {
      EXPECT_TRUE(c.isExpected(error)) << error.what();
    }
  }
}

TEST(KobfileTest, ReadsTheLevelOfEachCheckWithItsPlace) {
  // Of the four entries, two are valid; the sequence key [a] and the list level [x] each give a
  // fault instead of a check.
  const fs::path folder =
      writeTempFile("checks:\n  unknown-field: off\n  broken-reference:   error\n  [a]: off\n  missing-field: [x]\n",
                    "Kobfile")
          .parent_path();
  const Kobfile kobfile(folder);
  ASSERT_EQ(kobfile.checks.size(), 2u);
  EXPECT_EQ(kobfile.checks[0].code, "unknown-field");
  EXPECT_EQ(kobfile.checks[0].level, "off");
  EXPECT_EQ(kobfile.checks[1].code, "broken-reference");
  EXPECT_EQ(kobfile.checks[1].level, "error");
  EXPECT_EQ((std::pair(kobfile.checks[1].levelMark.line, kobfile.checks[1].levelMark.column)), (std::pair(2u, 22u)));
  ASSERT_EQ(kobfile.faults.size(), 2u);
  EXPECT_EQ((std::pair(kobfile.faults[0].mark.line, kobfile.faults[0].mark.column)), (std::pair(3u, 2u)));
  EXPECT_EQ(kobfile.faults[1].message,
            "the level of 'missing-field' must be one word: error, warning, information, hint or off");
}

TEST(KobfileTest, ChecksThatAreNoMappingAreAFault) {
  for (const char* text : {"checks: off\n", "checks: [a, b]\n"}) {
    SCOPED_TRACE(text);
    const Kobfile kobfile(writeTempFile(text, "Kobfile").parent_path());
    EXPECT_TRUE(kobfile.checks.empty());
    ASSERT_EQ(kobfile.faults.size(), 1u);
    EXPECT_EQ(kobfile.faults[0].message, "'checks' must map the code of each check to its level");
  }
  // An empty checks entry is null and counts as no checks, not as a fault.
  EXPECT_TRUE(Kobfile(writeTempFile("checks:\n", "Kobfile").parent_path()).faults.empty());
}

// The folder holds only the file named unused, so there is no Kobfile to read.
TEST(KobfileTest, MissingFileRaisesBadFile) {
  const fs::path folder = writeTempFile("", "unused").parent_path();
  EXPECT_THROW(Kobfile{folder}, YAML::BadFile);
}

}  // namespace
