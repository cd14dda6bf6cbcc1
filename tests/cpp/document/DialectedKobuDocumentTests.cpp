/*
 * Tests the index a DialectedKobuDocument keeps of meta values that references can point to. Each
 * test loads a dialect from a temporary YAML file into the shared DialectManager, reads a document
 * from a temporary file against it, and queries getReferencablesBy, findReferencable and
 * findLocationsOfReferences. A referencable pairs a meta block with a node in it, whose text
 * getMetaNodeText gives. Marked strips "$name[[...]]" marks from a text and keeps each range as
 * line and character text, to compare with the Locations the document reports.
 */
#include "document/DialectedKobuDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "dialect/DialectManager.h"

namespace {

// A dialect's top-level strings, with ref as the implicit outer environment; each test adds its
// own elements and shorthands.
const std::string header = R"(name: index
version_code: 1
version_name: one
description: A dialect for the index tests.
implicit_outer_environment: ref
)";

// One environment per structure filter; "twice" serves two references, the
// "see" field and "#" refer to any label, "@" to the "key" field.
const std::string referencingDialect = header + R"(document_parts:
  - name: Section
    description: A section.
    meta_block:
      optional_fields:
        - name: see
          references:
            - meta_key: label
environments:
  - {name: emph, description: Emphasis.}
  - {name: ref, description: Any label., references: [{meta_key: label}]}
  - {name: partref, description: d, references: [{meta_key: label, structure_type: document_part}]}
  - {name: kobref, description: d, references: [{meta_key: label, structure_type: kobject}]}
  - {name: envref, description: d, references: [{meta_key: label, structure_type: outer_environment}]}
  - {name: figref, description: d, references: [{meta_key: label, structure_name: Figure}]}
  - {name: noteref, description: d, references: [{meta_key: label, structure_name: note}]}
  - name: thmref
    description: d
    references: [{meta_key: label, structure_type: kobject, structure_name: Theorem}]
  - name: partfigref
    description: d
    references: [{meta_key: label, structure_type: document_part, structure_name: Figure}]
  - name: twice
    description: d
    references: [{meta_key: label, structure_type: document_part}, {meta_key: label}]
shorthands:
  hash:
    description: A label.
    references: [{meta_key: label}]
  at:
    description: A citation.
    references: [{meta_key: key}]
)";

// An empty structure type or name puts no filter on the blocks a reference takes.
const Reference anyLabel("label", "", "");
const Reference partLabel("label", "document_part", "");
const Reference kobjectLabel("label", "kobject", "");

// A meta block under each kind of structure. The chapter is titled "Figure",
// which is not its structure name.
const std::string structures =
    ".Section Intro\n"
    "  label: sec\n"
    "\n"
    ".note:\n"
    "  label: env\n"
    "\n"
    "  Inside.\n"
    "\n"
    "Para\n"
    "  label: para\n"
    "\n"
    "\n"
    ".Theorem:\n"
    "  label: thm\n"
    "\n"
    "  Body.\n"
    "\n"
    "\n"
    ".Figure:\n"
    "  label: fig\n"
    "\n"
    "  Caption.\n"
    "\n"
    "\n"
    ".Chapter Figure\n"
    "  label: chap\n";

// Shared by every test: loadDialect replaces what it holds and documents read through it, so each
// test loads its dialect before building documents.
DialectManager dialect;

// Writes the YAML to a temporary dialect.yaml and loads it from that path.
void loadDialect(const std::string& yaml) { dialect.loadDialect(writeTempFile(yaml, "dialect.yaml").string()); }

// Writes the text to a temporary file, doc.kob by default, and reads the document from it against
// the shared dialect.
DialectedKobuDocument documentOf(const std::string& text, const std::string& name = "doc.kob") {
  return DialectedKobuDocument(writeTempFile(text, name), dialect);
}

std::vector<std::string> texts(const DialectedKobuDocument& document,
                               const std::vector<DialectedKobuDocument::Referencable>& referencables) {
  std::vector<std::string> values;
  for (const auto& [context, node] : referencables) values.push_back(document.getMetaNodeText(context, node));
  return values;
}

// The index of the referencable's meta context in the document, or -1.
int blockIndex(const DialectedKobuDocument& document,
               const std::optional<DialectedKobuDocument::Referencable>& referencable) {
  // Returns -1 for no referencable; otherwise compares its block pointer with each of metaBlocks,
  // and gives -2 with a test failure when none matches.
  if (!referencable) return -1;
  for (size_t i = 0; i < document.metaBlocks.size(); ++i) {
    if (document.metaBlocks[i].get() == referencable->first) return static_cast<int>(i);
  }
  ADD_FAILURE() << "the referencable points outside the document's meta blocks";
  return -2;
}

// Formats as start line:character-end line:character, e.g. "7:9-7:12".
std::string rangeText(const Range& range) {
  return std::to_string(range.start.line) + ":" + std::to_string(range.start.character) + "-" +
         std::to_string(range.end.line) + ":" + std::to_string(range.end.character);
}

// A text with ranges marked as `[[...]]` or `$name[[...]]`, stripped of its
// marks; each range as "row:column-row:column" in UTF-16 columns of letters of
// the basic plane.
struct Marked {
  // Walks the marked text once, copying other bytes into text and advancing a position; "$name[["
  // opens a range there and "]]" closes the latest open one. Example: "a $x[[bc]]" gives text "a
  // bc" and ranges["x"] = {"0:2-0:4"}.
  explicit Marked(std::string_view marked) {
    std::vector<std::pair<std::string, Position>> open;
    Position at(0, 0);
    for (size_t i = 0; i < marked.size();) {
      if (marked.substr(i, 2) == "]]") {
        // Ranges close innermost first and end at the position after their last letter.
        ranges[open.back().first].push_back(rangeText(Range(open.back().second, at)));
        open.pop_back();
        i += 2;
      } else if (marked[i] == '$' || marked.substr(i, 2) == "[[") {
        const size_t brackets = marked.find("[[", i);
        open.emplace_back(std::string(marked.substr(i + 1, brackets - i - 1)), at);
        i = brackets + 2;
      } else {
        text.push_back(marked[i]);
        // A UTF-8 continuation byte (10xxxxxx) leaves the column alone, so é, two bytes, counts
        // one column, as its one UTF-16 unit does.
        const bool continuation = (static_cast<unsigned char>(marked[i]) & 0xC0) == 0x80;
        if (marked[i] == '\n') {
          // A newline starts the next line at column 0.
          at = Position(at.line + 1, 0);
        } else if (!continuation) {
          at = Position(at.line, at.character + 1);
        }
        ++i;
      }
    }
  }

  std::string text;
  std::map<std::string, std::vector<std::string>> ranges;
};

// Without references in the dialect the six meta blocks (Section, note, Para, Theorem, Figure,
// Chapter) are still found, but nothing is indexed and neither shorthand lists anything.
TEST(DialectedKobuDocumentTest, DialectWithoutReferencingTypeNamesIndexesNothing) {
  loadDialect(header + "environments:\n  - {name: ref, description: Not a reference.}\nshorthands: {}\n");
  DialectedKobuDocument document = documentOf(structures);
  ASSERT_EQ(document.metaBlocks.size(), 6u);
  EXPECT_TRUE(document.referencablesByTypeName.empty());
  EXPECT_TRUE(document.referencablesByReference.empty());
  for (const char* name : {"ref", "label", "#", "@"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(document.getReferencablesBy(name).empty());
  }
  EXPECT_FALSE(document.findReferencable({anyLabel}, "sec"));
}

// Each referencing type name lists the values of its references in order,
// each reference's over the meta blocks that pass its filters.
TEST(DialectedKobuDocumentTest, StructureFiltersChooseTheMetaBlocks) {
  loadDialect(referencingDialect);
  DialectedKobuDocument document = documentOf(structures);
  // structure_type alone picks a kind: document_part gives Section and Chapter, kobject gives
  // Theorem and Figure, outer_environment gives note, and Para's block passes only unfiltered
  // references. structure_name is compared with the structure's name, not its title, so figref
  // skips the chapter titled Figure, and partfigref, needing both, finds nothing. twice joins its
  // two references' lists; @ finds nothing as no block has a key field.
  const struct {
    const char* typeName;
    std::vector<std::string> values;
  } cases[] = {
      {"ref", {"sec", "env", "para", "thm", "fig", "chap"}},
      {"#", {"sec", "env", "para", "thm", "fig", "chap"}},
      {"partref", {"sec", "chap"}},
      {"kobref", {"thm", "fig"}},
      {"envref", {"env"}},
      {"figref", {"fig"}},
      {"noteref", {"env"}},
      {"thmref", {"thm"}},
      {"partfigref", {}},
      {"twice", {"sec", "chap", "sec", "env", "para", "thm", "fig", "chap"}},
      {"@", {}},
      {"label", {}},
      {"emph", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeName);
    EXPECT_EQ(texts(document, document.getReferencablesBy(c.typeName)), c.values);
  }
}

// A value in two blocks is listed once per block, in block order, while findReferencable returns
// the later block.
TEST(DialectedKobuDocumentTest, SameValueInTwoBlocksIsListedTwiceAndFoundInTheLater) {
  loadDialect(referencingDialect);
  DialectedKobuDocument document = documentOf(
      ".Section A\n"
      "  label: dup\n"
      "\n"
      "Text.\n"
      "\n"
      "\n"
      ".Section B\n"
      "  label: dup\n");
  ASSERT_EQ(document.metaBlocks.size(), 2u);
  const auto listed = document.getReferencablesBy("ref");
  ASSERT_EQ(texts(document, listed), (std::vector<std::string>{"dup", "dup"}));
  EXPECT_EQ(listed[0].first, document.metaBlocks[0].get());
  EXPECT_EQ(listed[1].first, document.metaBlocks[1].get());
  EXPECT_EQ(blockIndex(document, document.findReferencable({anyLabel}, "dup")), 1);
}

// Blocks: 0 Section "shared", 1 Theorem "shared", 2 Section "part", 3 Figure
// "kob".
TEST(DialectedKobuDocumentTest, FindReferencableTakesTheFirstReferenceHoldingTheValue) {
  loadDialect(referencingDialect);
  DialectedKobuDocument document = documentOf(
      ".Section A\n"
      "  label: shared\n"
      "\n"
      ".Theorem:\n"
      "  label: shared\n"
      "\n"
      "  Body.\n"
      "\n"
      "\n"
      ".Section B\n"
      "  label: part\n"
      "\n"
      ".Figure:\n"
      "  label: kob\n"
      "\n"
      "  Caption.\n");
  ASSERT_EQ(document.metaBlocks.size(), 4u);
  const Reference unindexed("caption", "", "");
  // References are tried in order: for "shared", partLabel first finds the Section (block 0) and
  // kobjectLabel first finds the Theorem (block 1). A reference holding no match, as caption, is
  // passed over so the next can match; an empty list finds nothing.
  const struct {
    std::vector<Reference> references;
    const char* value;
    int block;
  } cases[] = {
      {{partLabel, kobjectLabel}, "shared", 0},
      {{kobjectLabel, partLabel}, "shared", 1},
      {{partLabel, kobjectLabel}, "kob", 3},
      {{partLabel, kobjectLabel}, "part", 2},
      {{unindexed, kobjectLabel}, "kob", 3},
      {{partLabel, kobjectLabel}, "absent", -1},
      {{unindexed}, "kob", -1},
      {{}, "kob", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.references.size()) + " references, " + c.value);
    EXPECT_EQ(blockIndex(document, document.findReferencable(c.references, c.value)), c.block);
  }
}

// Keys and values compare as written, quotes included.
TEST(DialectedKobuDocumentTest, QuotesBelongToKeysAndValues) {
  loadDialect(referencingDialect);
  DialectedKobuDocument document = documentOf(
      ".Section A\n"
      "  \"label\": double\n"
      "  'label': single\n"
      "  label: \"quoted value\"\n"
      "  label: plain\n");
  EXPECT_EQ(texts(document, document.getReferencablesBy("ref")),
            (std::vector<std::string>{"\"quoted value\"", "plain"}));
  const struct {
    const char* value;
    bool found;
  } cases[] = {
      {"plain", true}, {"\"quoted value\"", true}, {"quoted value", false}, {"double", false}, {"single", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(document.findReferencable({anyLabel}, c.value).has_value(), c.found);
  }
}

// A non-ASCII letter before a reference on its line shows that columns count
// UTF-16 units. Not locations: the labels themselves, a quoted "see" key, a field
// that declares no references, an environment that declares none.
const Marked locationsText(
    ".Section Intro\n"
    "  label: intro\n"
    "  see: $label[[intro]]\n"
    "\n"
    "T\xC3\xA9xt .ref:$label[[intro]] and \"x\"#$label[[intro]] and \"y\"@$key[[intro]] and .emph:intro here.\n"
    "\n"
    "\n"
    ".Section Other\n"
    "  label: other\n"
    "  \"see\": intro\n"
    "  see: $other[[other]]\n"
    "  caption: intro\n"
    "\n"
    ".Theorem:\n"
    "  label: intro\n"
    "\n"
    "  B\xC3\xB6"
    "dy \"z\"#$label[[intro]] and .partref:$label[[intro]] and .ref:$label[[intro]]\n");

// Each location covers the referring value alone, whether after a type name as in .ref:intro,
// after a shorthand as in "x"#intro, or in a see field. A range name with no marks, such as none,
// expects no locations.
TEST(DialectedKobuDocumentTest, LocationsOfReferencesCoverTheReferringText) {
  loadDialect(referencingDialect);
  DialectedKobuDocument document = documentOf(locationsText.text, "a doc.kob");
  const std::string uri = "file://" + document.documentPath.parent_path().string() + "/a%20doc.kob";
  const struct {
    Reference reference;
    const char* value;
    const char* ranges;
  } cases[] = {
      {anyLabel, "intro", "label"},
      // Only the meta key is compared: the filters play no part.
      {Reference("label", "kobject", "Theorem"), "intro", "label"},
      {Reference("key", "", ""), "intro", "key"},
      {anyLabel, "other", "other"},
      {anyLabel, "absent", "none"},
      {Reference("caption", "", ""), "intro", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reference.metaKey) + " " + c.value);
    std::vector<std::string> ranges;
    for (const Location& location : document.findLocationsOfReferences(c.reference, c.value)) {
      EXPECT_EQ(location.uri, uri);
      ranges.push_back(rangeText(location.range));
    }
    const auto expected = locationsText.ranges.find(c.ranges);
    EXPECT_EQ(ranges, expected == locationsText.ranges.end() ? std::vector<std::string>{} : expected->second);
  }
}

// After updateSource the index holds only the new text's values and locations; the new text puts a
// Chapter block first, so Section A becomes block 1.
TEST(DialectedKobuDocumentTest, IndexFollowsTheText) {
  loadDialect(referencingDialect);
  DialectedKobuDocument document = documentOf(".Section A\n  label: old\n\nSee .ref:old here.\n");
  ASSERT_TRUE(document.findReferencable({anyLabel}, "old"));

  std::string text = ".Chapter B\n  see: x\n\n\n.Section A\n  label: new\n\nSee .ref:new here.\n";
  document.updateSource(text);
  EXPECT_FALSE(document.findReferencable({anyLabel}, "old"));
  EXPECT_EQ(blockIndex(document, document.findReferencable({anyLabel}, "new")), 1);
  EXPECT_EQ(texts(document, document.getReferencablesBy("ref")), std::vector<std::string>{"new"});
  EXPECT_TRUE(document.findLocationsOfReferences(anyLabel, "old").empty());
  std::vector<std::string> ranges;
  for (const Location& location : document.findLocationsOfReferences(anyLabel, "new")) {
    ranges.push_back(rangeText(location.range));
  }
  EXPECT_EQ(ranges, std::vector<std::string>{"7:9-7:12"});

  // A new dialect reaches the index when the document is indexed again.
  loadDialect(header + "environments:\n  - {name: ref, description: Not a reference.}\nshorthands: {}\n");
  // The document still reads through the shared manager, so indexing again picks up the dialect
  // just loaded, in which ref refers to nothing.
  document.index();
  EXPECT_TRUE(document.referencablesByTypeName.empty());
  EXPECT_FALSE(document.findReferencable({anyLabel}, "new"));
}

}  // namespace
