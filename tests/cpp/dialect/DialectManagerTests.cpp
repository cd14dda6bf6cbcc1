/*
 * Tests DialectManager on YAML dialects written to a temporary folder of each test's own.
 * loadDialect derives the possible references of each field, environment and shorthand type name,
 * the set of referenced meta keys, and descriptions looked up by node type. A successful load
 * replaces the previous dialect completely, while a failed load of any kind leaves it in force. A
 * manager before any load answers empty, and separate managers share nothing.
 */
#include "dialect/DialectHeader.h"
#include "dialect/DialectManager.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A short alias, so that each test dialect reads as header plus its own YAML.
const std::string& header = dialectHeader;

// Exercises every derivation: an environment and a field named "ref", "@"
// without "#", a required field written before an optional one, and "see"
// declared in two meta blocks with one reference repeated and one new.
const std::string rich = header + R"(  - name: ref
    description: A reference.
    references:
      - meta_key: label
  - name: note
    description: A note.
    meta_block:
      optional_fields:
        - name: ref
          references:
            - meta_key: id
document_parts:
  - name: Chapter
    description: A chapter.
    meta_block:
      required_fields:
        - name: label
        - name: parent
          references:
            - {meta_key: label, structure_type: document_part}
      optional_fields:
        - name: see
          references:
            - meta_key: label
kobjects:
  - name: Figure
    description: A figure.
    meta_block:
      optional_fields:
        - name: see
          references:
            - meta_key: label
            - {meta_key: label, structure_name: Figure}
shorthands:
  at:
    description: A citation.
    references:
      - meta_key: key
    meta_block:
      optional_fields:
        - name: page
  hash:
    description: A label.
)";

// True when the error's dynamic type is Expected or derives from it, so a case can name a base
// type such as std::runtime_error.
template <typename Expected>
bool isA(const std::exception& error) {
  return dynamic_cast<const Expected*>(&error) != nullptr;
}

// Every fact the manager answers about the rich dialect.
void expectRichDialect(const DialectManager& manager) {
  // "ref" joins the ref environment's own "label" with the note field's "id", in that order, each
  // listed once.
  EXPECT_EQ(manager.getReferencedMetaKeys("ref"), (std::vector<std::string>{"label", "id"}));
  // "see" references "label" in two meta blocks, yet the key appears once here.
  EXPECT_EQ(manager.getReferencedMetaKeys("see"), std::vector<std::string>{"label"});
  // The at shorthand is looked up as "@" and gives the meta key of its reference.
  EXPECT_EQ(manager.getReferencedMetaKeys("@"), std::vector<std::string>{"key"});
  EXPECT_TRUE(manager.getReferencedMetaKeys("label").empty());
  // Only reference targets count as referenced meta keys; field names such as "see" and "ref", and
  // the empty string, do not.
  for (const char* metaKey : {"label", "id", "key"}) EXPECT_TRUE(manager.isReferencedMetaKey(metaKey)) << metaKey;
  for (const char* name : {"see", "ref", "page", ""}) EXPECT_FALSE(manager.isReferencedMetaKey(name)) << name;
  // A Reference lists meta key, structure type and structure name in that order, as "parent" and
  // "see" show below.
  EXPECT_EQ(manager.getPossibleReferencesByTypeName("ref"),
            (std::vector<Reference>{{"label", "", ""}, {"id", "", ""}}));
  EXPECT_EQ(manager.getPossibleReferencesByTypeName("@"), (std::vector<Reference>{{"key", "", ""}}));
  // The plain "label" repeated for "see" appears once, while the one restricted to Figure stays a
  // separate entry.
  EXPECT_EQ(manager.getPossibleReferencesByTypeName("see"),
            (std::vector<Reference>{{"label", "", ""}, {"label", "", "Figure"}}));
  EXPECT_EQ(manager.getPossibleReferencesByTypeName("parent"),
            (std::vector<Reference>{{"label", "document_part", ""}}));
  // The hash shorthand declares no references, and "label" is a field without references, so both
  // give none.
  EXPECT_TRUE(manager.getPossibleReferencesByTypeName("#").empty());
  EXPECT_TRUE(manager.getPossibleReferencesByTypeName("label").empty());
  // The environments' own, then each meta block's optional and required
  // fields; not the at shorthand's own "key".
  EXPECT_EQ(manager.references, (std::vector<Reference>{{"label", "", ""},
                                                        {"id", "", ""},
                                                        {"label", "", ""},
                                                        {"label", "document_part", ""},
                                                        {"label", "", ""},
                                                        {"label", "", "Figure"}}));
  // The description is found by node type together with the name.
  EXPECT_EQ(manager.getDescription("document_part_type", "Chapter"), "A chapter.");
}

// Each test gets a fresh manager and its own folder, which TearDown removes.
class DialectManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // The folder name joins suite and test names, so no two tests write to the same folder.
    folder = fs::path(testing::TempDir()) / (std::string("dialect-") + test->test_suite_name() + "-" + test->name());
    fs::create_directories(folder);
  }

  void TearDown() override { fs::remove_all(folder); }

  // Writes yaml under fileName in the folder and returns the path, so a case can pass it on or
  // load it.
  std::string write(const std::string& fileName, const std::string& yaml) {
    const fs::path path = folder / fileName;
    std::ofstream(path) << yaml;
    return path.string();
  }

  // Overwrites dialect.yaml each time and returns the fixture's manager, so a load can feed
  // straight into checks.
  DialectManager& load(const std::string& yaml) {
    manager.loadDialect(write("dialect.yaml", yaml));
    return manager;
  }

  fs::path folder;
  DialectManager manager;
};

TEST_F(DialectManagerTest, DerivesTypeNamesAndReferencesOnceEach) { expectRichDialect(load(rich)); }

// Each analyzer holds a manager of its own: loading one changes no other.
TEST_F(DialectManagerTest, ManagersAreIndependent) {
  // other exists before manager loads rich and stays empty after; then other's own load leaves
  // manager's rich facts intact.
  DialectManager other;
  load(rich);
  EXPECT_TRUE(other.getPossibleReferencesByTypeName("ref").empty());
  other.loadDialect(write("other.yaml", header + "shorthands: {}\n"));
  expectRichDialect(manager);
}

TEST_F(DialectManagerTest, GetDescriptionSearchesTheListOfTheNodeType) {
  const DialectManager& manager = load(rich);
  struct Case {
    const char* nodeType;
    const char* name;
    const char* description;
  };
  // All three environment node types search the environment list, so "note" is found under each.
  // The match is case-sensitive ("chapter"), and an unlisted node type or "" gives "".
  const Case cases[] = {
      {"document_part_type", "Chapter", "A chapter."},
      {"document_part_type", "Figure", ""},
      {"kobject_type", "Figure", "A figure."},
      {"kobject_type", "Chapter", ""},
      {"outer_environment_type", "note", "A note."},
      {"short_inner_environment_type", "note", "A note."},
      {"verbose_inner_environment_type", "note", "A note."},
      {"verbose_inner_environment_type", "Chapter", ""},
      {"document_part_type", "chapter", ""},
      {"environment", "note", ""},
      {"", "ref", ""},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(std::string(testCase.nodeType) + " " + testCase.name);
    EXPECT_EQ(manager.getDescription(testCase.nodeType, testCase.name), testCase.description);
  }
}

TEST_F(DialectManagerTest, AbsentShorthandsContributeNothing) {
  struct Case {
    const char* name;
    std::string shorthands;
    std::vector<std::string> typeNames;
  };
  // An empty mapping and a missing value both contribute nothing. A hash shorthand with one
  // reference gives "#" one entry.
  const Case cases[] = {
      {"none", "shorthands: {}\n", {}},
      {"empty", "shorthands:\n", {}},
      {"hash only", "shorthands:\n  hash:\n    description: d\n    references: [{meta_key: label}]\n", {"#"}},
      {"at without references", "shorthands:\n  at:\n    description: d\n", {}},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const DialectManager& manager = load(header + testCase.shorthands);
    EXPECT_TRUE(manager.getPossibleReferencesByTypeName("@").empty());
    EXPECT_EQ(manager.getPossibleReferencesByTypeName("#").size(), testCase.typeNames.size());
    // references stays empty in every case, including the hash case with a reference, so shorthand
    // references are not added to it.
    EXPECT_TRUE(manager.references.empty());
  }
}

TEST_F(DialectManagerTest, ASuccessfulLoadStartsAfresh) {
  load(rich);
  // Loading the same dialect twice gives the same lists, not doubled ones.
  expectRichDialect(load(rich));

  // A minimal dialect loaded afterwards clears every fact the rich one had derived.
  const DialectManager& manager = load(header + "shorthands: {}\n");
  EXPECT_TRUE(manager.getPossibleReferencesByTypeName("ref").empty());
  EXPECT_FALSE(manager.isReferencedMetaKey("label"));
  EXPECT_TRUE(manager.references.empty());
  EXPECT_EQ(manager.getDescription("document_part_type", "Chapter"), "");
}

TEST_F(DialectManagerTest, AFailedLoadLeavesThePreviousDialectInForce) {
  // Each faulty file starts with a valid document part that would replace the
  // rich dialect's "Chapter" if the failed read were kept.
  const std::string replacing = header + "document_parts:\n  - {name: Chapter, description: Replaced.}\n";
  // The folder and the link to /dev/zero are made once; the other cases write their files into the
  // test folder.
  fs::create_directory(folder / "folder.yaml");
  fs::create_symlink("/dev/zero", folder / "zero.yaml");
  struct Case {
    const char* name;
    std::string path;
    std::function<bool(const std::exception&)> isExpected;
    std::string message;  // a part of the message
  };
  const Case cases[] = {
      {"missing file", (folder / "absent.yaml").string(), isA<std::runtime_error>, "No such file or directory"},
      {"folder", (folder / "folder.yaml").string(), isA<std::runtime_error>, "is a folder, not a file"},
      {"device", (folder / "zero.yaml").string(), isA<std::runtime_error>, "is not a regular file"},
      {"NUL in the path", write("nul.yaml", rich) + std::string(1, '\0'), isA<std::invalid_argument>,
       "contains a NUL character"},
      {"bad YAML", write("bad.yaml", replacing + "kobjects: [\n"), isA<YAML::ParserException>, "yaml-cpp: error at"},
      {"no shorthands", write("noshorthands.yaml", replacing), isA<std::runtime_error>, "'shorthands' is missing"},
      {"mapping for a list", write("shape.yaml", replacing + "kobjects: {a: b}\nshorthands: {}\n"),
       isA<std::runtime_error>, "'kobjects' must be a list, not a mapping"},
      {"kobject without description", write("message.yaml", replacing + "kobjects:\n  - name: Ref\nshorthands: {}\n"),
       isA<std::runtime_error>, "'description' is missing"},
      {"a description that is not UTF-8",
       write("utf8.yaml", replacing + "kobjects: [{name: Ref, description: \"\xFF\"}]\nshorthands: {}\n"),
       isA<std::runtime_error>, "not valid UTF-8"},
      {"a name that cannot be written",
       write("name.yaml", replacing + "kobjects: [{name: theorem lower, description: d}]\nshorthands: {}\n"),
       isA<std::runtime_error>, "cannot be written"},
      {"hash shorthand without description",
       write("shorthand.yaml", replacing + "shorthands:\n  hash:\n    references: []\n"), isA<std::runtime_error>,
       "shorthands.hash"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Rich is reloaded before each case, so each failure is checked against the same earlier
    // dialect.
    DialectManager& manager = load(rich);
    try {
      manager.loadDialect(testCase.path);
      ADD_FAILURE() << "the load did not fail";
    } catch (const std::exception& error) {
      EXPECT_TRUE(testCase.isExpected(error)) << error.what();
      EXPECT_NE(std::string(error.what()).find(testCase.message), std::string::npos) << error.what();
    }
    // Every rich fact still holds, including Chapter's "A chapter." rather than "Replaced.".
    expectRichDialect(manager);
  }
}

TEST(DialectManagerBeforeLoadTest, AnswersEmptyWithoutADialect) {
  // Default-constructed, with no loadDialect call at all.
  const DialectManager manager;
  EXPECT_TRUE(manager.getPossibleReferencesByTypeName("ref").empty());
  EXPECT_FALSE(manager.isReferencedMetaKey("label"));
  EXPECT_TRUE(manager.references.empty());
  EXPECT_TRUE(manager.getDescription("document_part_type", "Chapter").empty());
  EXPECT_TRUE(manager.getDescription("outer_environment_type", "note").empty());
}

}  // namespace
