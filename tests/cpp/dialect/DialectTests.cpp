/*
 * Checks how Dialect::deserialize reads a dialect from YAML. Every malformed input must be refused
 * with one std::runtime_error whose message gives the entry, a line and column, and the problem,
 * while good input fills the Dialect's fields in file order. read parses text with YAML::Load and
 * deserializes it, and failureOf turns a thrown error into its message. mark takes the place
 * markers out of a fixture and turns their offsets into the " at line L, column C" text the
 * messages carry. Further tests cover limits on alias expansion, the warning for an undeclared
 * implicit outer environment, scalars kept as written and the values accepted for fragile.
 */
#include "dialect/Dialect.h"
#include "dialect/DialectHeader.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialect/DialectReader.h"
#include "base/Utf8.h"

namespace {

// A full dialect without its shorthands, ending inside the list of environments after one named
// paragraph: text appended as "  - name: ..." adds environments[1] onward.
const std::string& header = dialectHeader;
// Closes each fixture with the shorthands key the header leaves out; without it the read fails
// with "'shorthands' is missing".
const std::string end = "shorthands: {}\n";

// Parses the text and fills a fresh Dialect from the node; a fault surfaces as an exception, which
// failureOf catches.
Dialect read(const std::string& yaml) {
  Dialect dialect;
  dialect.deserialize(YAML::Load(yaml));
  return dialect;
}

// The message of the read's failure, or "" when it succeeds.
std::string failureOf(const std::string& yaml) {
  // Only std::runtime_error is caught, so any other exception escapes and fails the test instead
  // of passing as a message.
  try {
    read(yaml);
    return "";
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

// A fixture with the place of the fault marked by "‸" and, for a repeated
// name, the place of the first by "⁁": the text without the marks and the
// places as messages give them.
struct Marked {
  std::string text;
  // The place of "‸", or empty when the fixture has no such mark, in which case the expected
  // message carries no place.
  std::string at;
  std::string first;
};

std::string place(const std::string& text, std::size_t offset) {
  const std::string before = text.substr(0, offset);
  const std::size_t newline = before.rfind('\n');
  const std::size_t column = newline == std::string::npos ? offset : offset - newline - 1;
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  return " at line " + std::to_string(line) + ", column " + std::to_string(column + 1);
}

// Removes "‸" first and "⁁" after it, so both places are measured in the text the reader gets.
Marked mark(std::string text) {
  const std::string fault = "‸", first = "⁁";
  Marked marked;
  std::size_t faultAt = text.find(fault);
  if (faultAt != std::string::npos) text.erase(faultAt, fault.size());
  const std::size_t firstAt = text.find(first);
  if (firstAt != std::string::npos) {
    text.erase(firstAt, first.size());
    // Erasing "⁁" before "‸" moves the fault left by that mark's byte length; without this step
    // the fault's place would point past the marked character. Example: in "⁁A ‸B" the fault is
    // found after the first mark's bytes and moves back to offset 2.
    if (faultAt != std::string::npos && firstAt < faultAt) faultAt -= first.size();
    marked.first = place(text, firstAt);
  }
  if (faultAt != std::string::npos) marked.at = place(text, faultAt);
  marked.text = text;
  return marked;
}

// One fixture that must be refused: its trace name, its YAML with marks, and the two parts of the
// message around the place.
struct BadCase {
  const char* name;
  std::string yaml;     // with marks
  std::string where;    // the entry the message names
  std::string problem;  // "{first}" stands for the place marked "⁁"
};

TEST(DialectTest, EachFaultIsRefusedWithItsPlace) {
  // The header with a second environment, ref, whose keys go on at four spaces' indent, so lines
  // appended to it land in environments[1] (ref).
  const std::string environment = header + "  - name: ref\n    description: d\n";
  // The top-level strings without the list of environments.
  const std::string top = header.substr(0, header.find("environments:"));
  // Entries are named as list[index] (name), with nested parts joined by dots. Bytes that are not
  // UTF-8 appear in messages as escapes such as \xE9, counted from 0: in "caf\xE9" the bad byte is
  // byte 3.
  std::vector<BadCase> cases = {
      {"empty file", "", "top level", "'name' is missing"},
      {"a list", "‸- name\n", "top level", "an entry must be a mapping, not a list"},
      {"no shorthands", "‸" + header, "top level", "'shorthands' is missing"},
      {"part without description", header + "document_parts:\n  - ‸name: Chapter\n" + end,
       "document_parts[0] (Chapter)", "'description' is missing"},
      {"part without name", header + "document_parts:\n  - ‸description: d\n" + end, "document_parts[0]",
       "'name' is missing"},
      {"field without name",
       header +
           "kobjects:\n  - name: Figure\n    description: d\n    meta_block:\n      optional_fields:\n"
           "        - ‸references: []\n" +
           end,
       "kobjects[0] (Figure).meta_block.optional_fields[0]", "'name' is missing"},
      {"reference without meta_key", environment + "    references:\n      - ‸structure_type: kobject\n" + end,
       "environments[1] (ref).references[0]", "'meta_key' is missing"},
      {"shorthand without description", header + "shorthands:\n  hash:\n    ‸references: []\n", "shorthands.hash",
       "'description' is missing"},
      {"empty shorthand", header + "shorthands:\n  at:\n", "shorthands.at", "'description' is missing"},
      {"description without value", header + "  - name: ref\n    ‸description:\n" + end, "environments[1] (ref)",
       "'description' has no value"},
      {"mapping for a name",
       "name: ‸{a: b}\nversion_code: 1\nversion_name: v\ndescription: d\nimplicit_outer_environment: p\n" + end,
       "top level", "'name' must be a string, not a mapping"},
      {"list for a structure_name",
       environment + "    references:\n      - {meta_key: label, structure_name: ‸[a]}\n" + end,
       "environments[1] (ref).references[0]", "'structure_name' must be a string, not a list"},
      {"fragile neither true nor false", environment + "    fragile: ‸maybe\n" + end, "environments[1] (ref)",
       "'fragile' must be true or false, not 'maybe'"},
      {"text for a list", header + "document_parts: ‸none\n" + end, "top level",
       "'document_parts' must be a list, not the text 'none'"},
      {"mapping for a list", environment + "    references:\n      ‸meta_key: label\n" + end, "environments[1] (ref)",
       "'references' must be a list, not a mapping"},
      {"text for an entry", header + "document_parts:\n  - ‸Chapter\n" + end, "document_parts[0]",
       "an entry must be a mapping, not the text 'Chapter'"},
      {"text for the shorthands", header + "shorthands: ‸none\n", "shorthands",
       "an entry must be a mapping, not the text 'none'"},
      {"unknown top-level key", header + "‸colour: blue\n" + end, "top level",
       "unknown key 'colour' (expected name, version_code, version_name, description, implicit_outer_environment, "
       "document_parts, kobjects, environments, shorthands)"},
      {"misspelt key", header + "  - name: ref\n    ‸descripton: d\n" + end, "environments[1] (ref)",
       "unknown key 'descripton' (expected name, description, fragile, references, meta_block)"},
      {"unknown shorthand", header + "shorthands:\n  ‸star: {description: s}\n", "shorthands",
       "unknown key 'star' (expected hash, at)"},
      {"unknown meta-block key",
       header + "kobjects:\n  - name: Figure\n    description: d\n    meta_block:\n      ‸fields: []\n" + end,
       "kobjects[0] (Figure).meta_block", "unknown key 'fields' (expected required_fields, optional_fields)"},
      {"key given twice", environment + "    ‸description: again\n" + end, "environments[1] (ref)",
       "'description' is given twice"},
      {"kobject type with a space", header + "kobjects:\n  - name: ‸theorem lower\n    description: d\n" + end,
       "kobjects[0] (theorem lower)",
       "the name 'theorem lower' cannot be written in a document: a kobject's type is a capital letter followed by "
       "letters"},
      {"lowercase document part type", header + "document_parts:\n  - {name: ‸section, description: d}\n" + end,
       "document_parts[0] (section)",
       "the name 'section' cannot be written in a document: a document part's type is a capital letter followed by "
       "letters"},
      {"capitalised environment type", header + "  - {name: ‸Emph, description: d}\n" + end, "environments[1] (Emph)",
       "the name 'Emph' cannot be written in a document: an environment's type is a lowercase letter followed by "
       "ASCII letters, digits, '_' or '-'"},
      {"environment type with a dot", header + "  - {name: ‸ref.fig, description: d}\n" + end,
       "environments[1] (ref.fig)",
       "the name 'ref.fig' cannot be written in a document: an environment's type is a lowercase letter followed by "
       "ASCII letters, digits, '_' or '-'"},
      {"fragile type with a digit", header + "  - {name: ‸code2, description: d, fragile: true}\n" + end,
       "environments[1] (code2)",
       "the name 'code2' cannot be written in a document: a fragile environment is written \"!type:\", whose type is "
       "lowercase ASCII letters"},
      {"field name with a colon",
       header +
           "kobjects:\n  - name: Figure\n    description: d\n    meta_block:\n      optional_fields:\n"
           "        - name: ‸\"see: also\"\n" +
           end,
       "kobjects[0] (Figure).meta_block.optional_fields[0] (see: also)",
       "the name 'see: also' cannot be written in a document: a meta-block key is a YAML key written as it is, with "
       "no line break, \": \" or \" #\" inside"},
      {"empty meta_key", environment + "    references:\n      - {meta_key: ‸\"\"}\n" + end,
       "environments[1] (ref).references[0]", "'meta_key' is empty"},
      {"two document parts of one name",
       header + "document_parts:\n  - {name: ⁁Chapter, description: a}\n  - {name: ‸Chapter, description: b}\n" + end,
       "document_parts[1] (Chapter)",
       "the document part 'Chapter' is declared twice (first in document_parts[0] (Chapter){first})"},
      {"an environment declared again",
       top + "environments:\n  - {name: ⁁paragraph, description: a}\n  - {name: ‸paragraph, description: b}\n" + end,
       "environments[1] (paragraph)",
       "the environment 'paragraph' is declared twice (first in environments[0] (paragraph){first})"},
      {"a field both required and optional",
       header +
           "kobjects:\n  - name: Figure\n    description: d\n    meta_block:\n"
           "      required_fields: [{name: ⁁label}]\n      optional_fields: [{name: ‸label}]\n" +
           end,
       "kobjects[0] (Figure).meta_block.optional_fields[0] (label)",
       "the field 'label' is declared twice (first in kobjects[0] (Figure).meta_block.required_fields[0] (label)"
       "{first})"},
      {"implicit outer environment that cannot be written",
       "name: t\nversion_code: 1\nversion_name: v\ndescription: d\nimplicit_outer_environment: ‸Block Quote\n"
       "environments: [{name: paragraph, description: d}]\n" +
           end,
       "top level",
       "the implicit_outer_environment 'Block Quote' cannot be written in a document: an environment's type is a "
       "lowercase letter followed by ASCII letters, digits, '_' or '-'"},
      {"a description that is not UTF-8", header + "  - {name: ref, description: ‸caf\xE9}\n" + end,
       "environments[1] (ref)", "'description' is not valid UTF-8: '\\xE9' at byte 3"},
      {"a name that is not UTF-8", header + "document_parts:\n  - {name: ‸Caf\xC3, description: d}\n" + end,
       "document_parts[0] (Caf\\xC3)", "'name' is not valid UTF-8: '\\xC3' at byte 3"},
      {"a key that is not UTF-8", header + "‸k\xFF: v\n" + end, "top level",
       "unknown key 'k\\xFF' (expected name, version_code, version_name, description, implicit_outer_environment, "
       "document_parts, kobjects, environments, shorthands)"},
  };
  // Each top-level string, left out in turn.
  for (const char* key : {"name", "version_code", "version_name", "description", "implicit_outer_environment"}) {
    std::string yaml = "‸";
    for (const std::string line : {"name: x", "version_code: 1", "version_name: v", "description: d",
                                   "implicit_outer_environment: p", "environments: [{name: p, description: d}]"}) {
      // A line is kept unless the text before its first colon is the key left out, so environments
      // is always kept. Example: for version_code the fixture holds name, version_name,
      // description, implicit_outer_environment and environments.
      if (line.substr(0, line.find(':')) != key) yaml += line + "\n";
    }
    cases.push_back({key, yaml + end, "top level", "'" + std::string(key) + "' is missing"});
  }

  for (const BadCase& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const Marked marked = mark(testCase.yaml);
    std::string problem = testCase.problem;
    // Replaces the seven characters of "{first}" with the place of "⁁", so a repeated name's
    // message also gives the place of its first declaration.
    if (const std::size_t at = problem.find("{first}"); at != std::string::npos) {
      problem.replace(at, 7, marked.first);
    }
    const std::string message = failureOf(marked.text);
    EXPECT_EQ(message, testCase.where + marked.at + ": " + problem);
    // The message must be valid UTF-8 even when the input is not, which is why bad bytes are
    // escaped in the expected texts.
    EXPECT_FALSE(Utf8::firstInvalidByte(message)) << "the message is not UTF-8";
  }
}

// A YAML alias counts as a full copy of what its anchor holds, and the read stops once the copies
// pass a number of entries or an amount of text.
TEST(DialectTest, AliasesExpandOnlyWithinTheLimits) {
  // Builds a flow list of count copies of alias, e.g. copies(2, "x") gives "[x, x]".
  const auto copies = [](std::size_t count, const std::string& alias) {
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) list += (i ? ", " : "") + alias;
    return list + "]";
  };
  // The default dialect's habit: one list of fields shared by every structure.
  const std::string shared = header +
                             "kobjects:\n"
                             "  - {name: A, description: a, meta_block: {optional_fields: &fields "
                             "[{name: label}, {name: see, references: [{meta_key: label}]}]}}\n"
                             "  - {name: B, description: b, meta_block: {optional_fields: *fields}}\n" +
                             end;
  // Two kobjects sharing one anchored list stay within the limits, and B sees both fields and the
  // second field's reference.
  const Dialect dialect = read(shared);
  ASSERT_EQ(dialect.kobjects.size(), 2u);
  EXPECT_EQ(dialect.kobjects[1]->metaBlock.optionalFields.size(), 2u);
  EXPECT_EQ(dialect.kobjects[1]->metaBlock.optionalFields[1].references.size(), 1u);

  // 100 parts share a block of 100 fields that share 100 references: a
  // million references from a file of a few kilobytes.
  std::string fields = "[{name: f0, references: &references " + copies(100, "{meta_key: l}") + "}";
  // f0 holds the anchor and f1 to f99 alias it, so each of the 100 fields carries 100 references.
  for (int i = 1; i < 100; ++i) fields += ", {name: f" + std::to_string(i) + ", references: *references}";
  std::string parts =
      "document_parts:\n  - {name: Pa, description: d, meta_block: &block {optional_fields: " + fields + "]}}\n";
  // Parts after Pa are named P plus letters from i / 26 and i % 26, e.g. i = 1 gives Pab and i =
  // 99 gives Pdv: distinct, letters only, so no naming or repetition error comes before the limit.
  for (int i = 1; i < 100; ++i) {
    parts += "  - {name: P" + std::string(1, static_cast<char>('a' + i / 26)) +
             std::string(1, static_cast<char>('a' + i % 26)) + ", description: d, meta_block: *block}\n";
  }
  // 100 parts x 100 fields x 100 references makes 1,000,000 references, expected to pass
  // DialectReader::maxEntries; only the end of the message is checked.
  const std::string entries = failureOf(header + parts + end);
  EXPECT_NE(entries.find(": the dialect expands to more than " + std::to_string(DialectReader::maxEntries) +
                         " entries (each use of an alias counts as a copy)"),
            std::string::npos)
      << entries;

  // One long description, used by a hundred environments.
  std::string environments = header + "  - {name: aa, description: &text \"" + std::string(1 << 20, 'x') + "\"}\n";
  // The anchor holds 1 << 20 = 1,048,576 bytes (1 MiB); with 99 aliases the text comes to 100 MiB,
  // past the 64 MiB limit.
  for (int i = 1; i < 100; ++i) {
    environments += "  - {name: a" + std::to_string(i) + ", description: *text}\n";
  }
  const std::string text = failureOf(environments + end);
  EXPECT_NE(text.find(": the dialect expands to more than 64 MiB of text (each use of an alias counts as a copy)"),
            std::string::npos)
      << text;
}

// An implicit_outer_environment naming no declared environment still reads: the name is kept and a
// warning with the place of "‸" goes into warnings.
TEST(DialectTest, AnUndeclaredImplicitOuterEnvironmentIsOnlyAWarning) {
  const Marked marked = mark(
      "name: t\nversion_code: 1\nversion_name: v\ndescription: d\nimplicit_outer_environment: ‸indented\n"
      "environments: [{name: ref, description: d}]\n" +
      end);
  const Dialect dialect = read(marked.text);
  EXPECT_EQ(dialect.implicitOuterEnvironment, "indented");
  EXPECT_EQ(dialect.warnings, std::vector<std::string>{"top level" + marked.at +
                                                       ": implicit_outer_environment names no environment of the "
                                                       "dialect: 'indented'"});
  EXPECT_TRUE(read(header + end).warnings.empty());
}

// Scalars keep their written text: true, 3 and 12 stay strings, "3.0" loses its quotes, and ""
// reads as empty. Document parts and kobjects may be left out, and an empty shorthands value
// leaves both shorthands null.
TEST(DialectTest, ScalarsAreReadAsWritten) {
  const Dialect dialect = read(R"(name: true
version_code: 3
version_name: "3.0"
description: ""
implicit_outer_environment: paragraph
environments: [{name: paragraph, description: 12}]
shorthands:
)");
  EXPECT_EQ(dialect.name, "true");
  EXPECT_EQ(dialect.versionCode, "3");
  EXPECT_EQ(dialect.versionName, "3.0");
  EXPECT_EQ(dialect.description, "");
  EXPECT_EQ(dialect.implicitOuterEnvironment, "paragraph");
  ASSERT_EQ(dialect.environments.size(), 1u);
  EXPECT_EQ(dialect.environments[0]->description, "12");
  EXPECT_TRUE(dialect.documentParts.empty());
  EXPECT_TRUE(dialect.kobjects.empty());
  EXPECT_EQ(dialect.hashShorthand, nullptr);
  EXPECT_EQ(dialect.atShorthand, nullptr);
}

// Accepted values include the YAML words yes, true and off; an empty value and a missing key both
// give false, and the names yes, true and off read as plain strings.
TEST(DialectTest, FragileIsAYamlBooleanOrFalseWhenLeftOut) {
  // Each environment is named after what its "fragile" holds.
  const Dialect dialect = read(header + R"(  - {name: yes, description: d, fragile: yes}
  - {name: true, description: d, fragile: true}
  - {name: off, description: d, fragile: off}
  - name: empty
    description: d
    fragile:
  - {name: absent, description: d}
)" + end);
  // The header's paragraph comes first, then the environments in file order.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"paragraph", false}, {"yes", true}, {"true", true}, {"off", false}, {"empty", false}, {"absent", false}};
  ASSERT_EQ(dialect.environments.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(dialect.environments[i]->name, expected[i].first);
    EXPECT_EQ(dialect.environments[i]->fragile, expected[i].second);
  }
}

// Keys may come in any order; an empty document_parts or meta_block reads as empty, and a
// reference without structure_type or structure_name gets empty strings for them.
TEST(DialectTest, ElementsKeepFileOrderAndTheirParts) {
  const Dialect dialect = read(header + R"(  - name: ref
    description: First.
    references:
      - meta_key: label
        structure_type: document_part
        structure_name: Chapter
      - meta_key: label
    meta_block:
      required_fields:
        - name: id
      optional_fields:
        - name: see
          references:
            - meta_key: label
  - name: émph
    description: Second.
document_parts:
kobjects:
  - name: Über
    description: Third.
    meta_block:
shorthands:
  at:
    description: Citation.
    references:
      - meta_key: key
)");
  EXPECT_TRUE(dialect.documentParts.empty());
  ASSERT_EQ(dialect.kobjects.size(), 1u);
  EXPECT_EQ(dialect.kobjects[0]->name, "Über");
  EXPECT_TRUE(dialect.kobjects[0]->metaBlock.optionalFields.empty());
  ASSERT_EQ(dialect.environments.size(), 3u);
  const Environment& first = *dialect.environments[1];
  EXPECT_EQ(first.description, "First.");
  EXPECT_EQ(dialect.environments[2]->name, "émph");

  ASSERT_EQ(first.references.size(), 2u);
  EXPECT_EQ(first.references[0], Reference("label", "document_part", "Chapter"));
  EXPECT_EQ(first.references[1], Reference("label", "", ""));

  ASSERT_EQ(first.metaBlock.requiredFields.size(), 1u);
  EXPECT_EQ(first.metaBlock.requiredFields[0].name, "id");
  EXPECT_TRUE(first.metaBlock.requiredFields[0].references.empty());
  ASSERT_EQ(first.metaBlock.optionalFields.size(), 1u);
  EXPECT_EQ(first.metaBlock.optionalFields[0].name, "see");
  EXPECT_EQ(first.metaBlock.optionalFields[0].references.size(), 1u);

  // Only at is declared, so hash stays null.
  EXPECT_EQ(dialect.hashShorthand, nullptr);
  ASSERT_NE(dialect.atShorthand, nullptr);
  EXPECT_EQ(dialect.atShorthand->name, "at");
  EXPECT_EQ(dialect.atShorthand->description, "Citation.");
  ASSERT_EQ(dialect.atShorthand->references.size(), 1u);
  EXPECT_EQ(dialect.atShorthand->references[0].metaKey, "key");
}

}  // namespace
