#include "dialect/Dialect.h"
#include "dialect/DialectHeader.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string& header = dialectHeader;

Dialect read(const std::string& yaml) {
  Dialect dialect;
  dialect.deserialize(YAML::Load(yaml));
  return dialect;
}

// How a read failed: one of our messages, or which of yaml-cpp's own errors.
enum class Failure { None, Message, InvalidNode, BadSubscript, BadConversion, OtherYaml };

struct Outcome {
  Failure failure = Failure::None;
  std::string what;
};

Outcome failureOf(const std::string& yaml) {
  try {
    read(yaml);
    return {};
  } catch (const YAML::InvalidNode& error) {
    return {Failure::InvalidNode, error.what()};
  } catch (const YAML::BadSubscript& error) {
    return {Failure::BadSubscript, error.what()};
  } catch (const YAML::TypedBadConversion<std::string>& error) {
    return {Failure::BadConversion, error.what()};
  } catch (const YAML::Exception& error) {
    return {Failure::OtherYaml, error.what()};
  } catch (const std::runtime_error& error) {
    return {Failure::Message, error.what()};
  }
}

struct MalformedCase {
  const char* name;
  std::string yaml;
  Failure failure;
  std::string message;  // our exact message; for yaml-cpp's errors a part of theirs
};

TEST(DialectTest, MalformedFilesFailWithTheirMessageOrYamlError) {
  const std::string rootMessage = "Template YAML node is missing one or more required fields.";
  std::vector<MalformedCase> cases = {
      {"empty file", "", Failure::Message, rootMessage},
      {"only a name", "name: x\nshorthands: {}\n", Failure::Message, rootMessage},
      {"no shorthands", header, Failure::InvalidNode, "shorthands"},
      {"document part without name", header + "document_parts:\n  - description: d\nshorthands: {}\n", Failure::Message,
       "DocumentPart YAML node is missing 'name' or 'description'"},
      {"document part without description", header + "document_parts:\n  - name: Chapter\nshorthands: {}\n",
       Failure::Message, "DocumentPart YAML node is missing 'name' or 'description'"},
      {"kobject without description", header + "kobjects:\n  - name: Figure\nshorthands: {}\n", Failure::Message,
       "Kobject YAML node is missing 'name' or 'description'"},
      {"outer environment without description", header + "environments:\n  - name: quote\nshorthands: {}\n",
       Failure::Message, "InnerEnvironment YAML node is missing 'name' or 'description'"},
      {"shorthand without description", header + "shorthands:\n  hash:\n    references: []\n", Failure::Message,
       "Shorthand YAML node is missing a 'description'"},
      {"field without name",
       header + "kobjects:\n  - name: Figure\n    description: d\n    meta_block:\n      optional_fields:\n"
                "        - references: []\nshorthands: {}\n",
       Failure::Message, "Field node does not have a 'name' attribute."},
      {"reference without meta_key",
       header + "environments:\n  - name: ref\n    description: d\n    references:\n      - structure_type: x\n"
                "shorthands: {}\n",
       Failure::Message, "Reference YAML node is missing 'meta_key'"},
      {"mapping for the environments", header + "environments:\n  name: ref\n  description: d\nshorthands: {}\n",
       Failure::InvalidNode, ""},
      {"mapping for the references",
       header + "environments:\n  - name: ref\n    description: d\n    references:\n      meta_key: label\n"
                "shorthands: {}\n",
       Failure::InvalidNode, ""},
      {"scalar for a document-part entry", header + "document_parts:\n  - Chapter\nshorthands: {}\n",
       Failure::BadSubscript, ""},
      {"scalar for the shorthands", header + "shorthands: none\n", Failure::BadSubscript, ""},
      {"mapping for the name",
       "name: {a: b}\nversion_code: 1\nversion_name: v\ndescription: d\nimplicit_outer_environment: p\n"
       "shorthands: {}\n",
       Failure::BadConversion, ""},
      {"sequence for a reference's structure_name",
       header + "environments:\n  - name: ref\n    description: d\n    references:\n"
                "      - {meta_key: label, structure_name: [a]}\nshorthands: {}\n",
       Failure::BadConversion, ""},
  };
  // Each of the five required strings, left out in turn.
  for (const char* key : {"name", "version_code", "version_name", "description", "implicit_outer_environment"}) {
    std::string yaml;
    for (const std::string line :
         {"name: x", "version_code: 1", "version_name: v", "description: d", "implicit_outer_environment: p"}) {
      if (line.substr(0, line.find(':')) != key) {
        yaml += line + "\n";
      }
    }
    cases.push_back({key, yaml + "shorthands: {}\n", Failure::Message, rootMessage});
  }

  for (const MalformedCase& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const Outcome outcome = failureOf(testCase.yaml);
    EXPECT_EQ(outcome.failure, testCase.failure) << outcome.what;
    if (testCase.failure == Failure::Message) {
      EXPECT_EQ(outcome.what, testCase.message);
    } else {
      EXPECT_NE(outcome.what.find(testCase.message), std::string::npos) << outcome.what;
    }
  }
}

TEST(DialectTest, ScalarsAreReadAsWritten) {
  const Dialect dialect = read(R"(name: true
version_code: 3
version_name: "3.0"
description:
implicit_outer_environment: paragraph
unknown_key: ignored
shorthands: {}
)");
  EXPECT_EQ(dialect.name, "true");
  EXPECT_EQ(dialect.versionCode, "3");
  EXPECT_EQ(dialect.versionName, "3.0");
  EXPECT_EQ(dialect.description, "null");
  EXPECT_EQ(dialect.implicitOuterEnvironment, "paragraph");
  EXPECT_TRUE(dialect.documentParts.empty());
  EXPECT_TRUE(dialect.kobjects.empty());
  EXPECT_TRUE(dialect.environments.empty());
  EXPECT_EQ(dialect.hashShorthand, nullptr);
  EXPECT_EQ(dialect.atShorthand, nullptr);
}

TEST(DialectTest, FragileIsTrueOnlyForAYamlTrue) {
  // Each environment is named after what its "fragile" holds.
  const Dialect dialect = read(header + R"(environments:
  - {name: "yes", description: d, fragile: yes}
  - {name: "true", description: d, fragile: true}
  - {name: "maybe", description: d, fragile: maybe}
  - {name: "mapping", description: d, fragile: {a: b}}
  - name: empty
    description: d
    fragile:
  - {name: absent, description: d}
shorthands: {}
)");
  const std::vector<std::pair<std::string, bool>> expected = {{"yes", true},      {"true", true},   {"maybe", false},
                                                              {"mapping", false}, {"empty", false}, {"absent", false}};
  ASSERT_EQ(dialect.environments.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(dialect.environments[i]->name, expected[i].first);
    EXPECT_EQ(dialect.environments[i]->fragile, expected[i].second);
  }
}

TEST(DialectTest, ElementsKeepFileOrderAndTheirParts) {
  const Dialect dialect = read(header + R"(document_parts: none
kobjects:
environments:
  - name: ref
    description: First.
    references:
      - meta_key: label
        structure_type: document_part
        structure_name: Chapter
      - meta_key: ""
    meta_block:
      required_fields:
        - name: id
      optional_fields:
        - name: see
          references:
            - meta_key: label
  - name: ref
    description: Second.
shorthands:
  at:
    description: Citation.
    references:
      - meta_key: key
)");
  EXPECT_TRUE(dialect.documentParts.empty());
  EXPECT_TRUE(dialect.kobjects.empty());
  ASSERT_EQ(dialect.environments.size(), 2u);
  const Environment& first = *dialect.environments[0];
  EXPECT_EQ(first.description, "First.");
  EXPECT_EQ(dialect.environments[1]->description, "Second.");

  // The reader takes an empty quoted meta key, unlike the constructor.
  ASSERT_EQ(first.references.size(), 2u);
  EXPECT_EQ(first.references[0].metaKey, "label");
  EXPECT_EQ(first.references[0].structureType, "document_part");
  EXPECT_EQ(first.references[0].structureName, "Chapter");
  EXPECT_EQ(first.references[1].metaKey, "");
  EXPECT_EQ(first.references[1].structureType, "");

  ASSERT_EQ(first.metaBlock.requiredFields.size(), 1u);
  EXPECT_EQ(first.metaBlock.requiredFields[0].name, "id");
  EXPECT_TRUE(first.metaBlock.requiredFields[0].references.empty());
  ASSERT_EQ(first.metaBlock.optionalFields.size(), 1u);
  EXPECT_EQ(first.metaBlock.optionalFields[0].name, "see");
  EXPECT_EQ(first.metaBlock.optionalFields[0].references.size(), 1u);

  EXPECT_EQ(dialect.hashShorthand, nullptr);
  ASSERT_NE(dialect.atShorthand, nullptr);
  EXPECT_EQ(dialect.atShorthand->name, "at");
  EXPECT_EQ(dialect.atShorthand->description, "Citation.");
  ASSERT_EQ(dialect.atShorthand->references.size(), 1u);
  EXPECT_EQ(dialect.atShorthand->references[0].metaKey, "key");
}

}  // namespace
