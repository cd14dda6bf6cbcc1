/*
 * Tests ProjectIndex, which gathers the meta block fields of inserted documents and, under a
 * dialect's references, lists the declarations a type name can complete, finds the one defining a
 * value, and lists the places using it. The fixture loads a dialect with one inline type per
 * structure filter, writes each document into a temporary folder and inserts it. The tests cover
 * the filters, path order, the precedence of definition, quoting, use ranges in UTF-16 columns,
 * and erasing documents or reloading the dialect.
 */
#include "index/ProjectIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "dialect/DialectHeader.h"

namespace {

// One environment per structure filter; "twice" serves two references, the
// "see" field and "#" refer to any label, "@" to the "key" field.
const std::string referencingDialect = dialectHeader + R"(  - {name: emph, description: Emphasis.}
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
document_parts:
  - name: Section
    description: A section.
    meta_block:
      optional_fields:
        - name: see
          references:
            - meta_key: label
shorthands:
  hash:
    description: A label.
    references: [{meta_key: label}]
  at:
    description: A citation.
    references: [{meta_key: key}]
)";

// References on the label key with no structure filter, with document_part and with kobject.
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

// documents owns each IndexedDocument through a unique_ptr, so the reference add returns stays
// valid as the vector grows.
class ProjectIndexTest : public testing::Test {
 protected:
  ProjectIndexTest() { load(referencingDialect); }

  // Writes the YAML to a temporary dialect.yaml and loads it into dialect.
  void load(const std::string& yaml) { dialect.loadDialect(writeTempFile(yaml, "dialect.yaml").string()); }

  // A document of the text in the test's folder, held by the index.
  const IndexedDocument& add(const std::string& text, const std::string& name = "doc.kob") {
    const std::filesystem::path path = folder / name;
    // Lets a name such as a/z.kob make its subfolder.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    // The IndexedDocument gets the written file's path, the text and testParser(), and is inserted
    // right away.
    const IndexedDocument& added = *documents.emplace_back(std::make_unique<IndexedDocument>(path, text, testParser()));
    index.insert(added);
    return added;
  }

  std::vector<std::string> completions(const std::string& typeName) const {
    std::vector<std::string> values;
    // The dialect turns the type name into references; the index returns the declarations they
    // select, in order.
    for (const Declaration& declaration : index.declarations(dialect.getPossibleReferencesByTypeName(typeName))) {
      values.push_back(declaration.field->value);
    }
    return values;
  }

  // The row of the declaration found, or -1.
  int definitionRow(const std::vector<Reference>& references, const std::string& value) const {
    // The row is the start line of the declaring field's value range.
    const std::optional<Declaration> found = index.definition(references, value);
    return found ? static_cast<int>(found->field->valueRange.start.line) : -1;
  }

  std::vector<std::string> uses(const std::string& metaKey, const std::string& value) const {
    std::vector<std::string> found;
    for (const Use& use : index.uses(metaKey, value)) {
      // Only the start line is shown; the end character is printed without its line.
      const Range& range = use.range();
      found.push_back(use.document->path().filename().string() + ":" + std::to_string(range.start.line) + ":" +
                      std::to_string(range.start.character) + "-" + std::to_string(range.end.character));
    }
    return found;
  }

  // Members initialize in declaration order, so dialect exists before index{dialect} takes it; an
  // empty temp file only marks the folder.
  const std::filesystem::path folder = writeTempFile("", "unused").parent_path();
  DialectManager dialect;
  ProjectIndex index{dialect};
  std::vector<std::unique_ptr<IndexedDocument>> documents;
};

TEST_F(ProjectIndexTest, ADialectWithoutReferencingTypeNamesIndexesNothing) {
  // Here ref has no references and shorthands is empty; reindex runs before the document is added.
  load(dialectHeader + "  - {name: ref, description: Not a reference.}\nshorthands: {}\n");
  index.reindex();
  add(structures);
  for (const char* name : {"ref", "label", "#", "@"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(completions(name).empty());
  }
  EXPECT_FALSE(index.definition({anyLabel}, "sec"));
  EXPECT_TRUE(index.uses("label", "sec").empty());
}

// Each referencing type name lists the values of its references in order,
// each reference's over the meta blocks that pass its filters.
TEST_F(ProjectIndexTest, StructureFiltersChooseTheMetaBlocks) {
  // Section and Chapter give document_part blocks, note an outer_environment, Theorem and Figure
  // kobjects, and Para a block that only unfiltered references reach.
  add(structures);
  // twice lists partref's values, then ref's, duplicates kept; partfigref finds nothing, since the
  // chapter titled Figure is named Chapter; @ wants key fields, of which there are none.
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
    EXPECT_EQ(completions(c.typeName), c.values);
  }
}

// Documents come in path order: "/" orders before any letter, so a folder's
// documents come before a sibling file whose name continues the folder's.
TEST_F(ProjectIndexTest, DocumentsAnswerInPathOrder) {
  // Each document labels itself with its own name and uses x, so completions and uses both list
  // one entry per document.
  for (const char* name : {"b.kob", "a-b.kob", "a/z.kob", "a.kob"}) {
    add(std::string(".Section S\n  label: ") + name + "\n\nSee .ref:x here.\n", name);
  }
  // a/z.kob leads although '-' has a lower code than '/', and a-b.kob precedes a.kob because '-'
  // is below '.'.
  const std::vector<std::string> inOrder{"a/z.kob", "a-b.kob", "a.kob", "b.kob"};
  EXPECT_EQ(completions("ref"), inOrder);
  std::vector<std::string> documentsInOrder;
  for (const IndexedDocument* document : index.documents()) {
    documentsInOrder.push_back(document->path().lexically_relative(folder).string());
  }
  EXPECT_EQ(documentsInOrder, inOrder);
  std::vector<std::string> usesInOrder;
  for (const Use& use : index.uses("label", "x"))
    usesInOrder.push_back(use.document->path().lexically_relative(folder).string());
  EXPECT_EQ(usesInOrder, inOrder);
}

TEST_F(ProjectIndexTest, DefinitionTakesTheFirstDocumentTheFirstReferenceAndTheLaterBlock) {
  // 1.kob labels dup on rows 1 and 7; row 7 is expected.
  add(".Section A\n  label: dup\n\nText.\n\n\n.Section B\n  label: dup\n", "1.kob");
  // Blocks: Section "shared", Theorem "shared", Section "part", Figure "kob".
  add(".Section A\n"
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
      "  Caption.\n",
      "2.kob");
  // 3.kob labels shared too, but comes after 2.kob.
  add(".Section Later\n  label: shared\n", "3.kob");
  // No reference of the dialect uses caption, so a reference on it finds nothing and the next
  // reference is tried.
  const Reference unindexed("caption", "", "");
  // On shared, partLabel first finds Section A on row 1, and kobjectLabel first finds the Theorem
  // on row 4; kob exists only as a kobject, so partLabel finding nothing falls through to
  // kobjectLabel.
  const struct {
    std::vector<Reference> references;
    const char* value;
    int row;
  } cases[] = {
      {{anyLabel}, "dup", 7},
      {{partLabel, kobjectLabel}, "shared", 1},
      {{kobjectLabel, partLabel}, "shared", 4},
      {{partLabel, kobjectLabel}, "kob", 13},
      {{partLabel, kobjectLabel}, "part", 10},
      {{unindexed, kobjectLabel}, "kob", 13},
      {{partLabel, kobjectLabel}, "absent", -1},
      {{unindexed}, "kob", -1},
      {{}, "kob", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.references.size()) + " references, " + c.value);
    EXPECT_EQ(definitionRow(c.references, c.value), c.row);
  }
}

// Keys and values compare as written, quotes included.
TEST_F(ProjectIndexTest, QuotesBelongToKeysAndValues) {
  // The quoted keys are not label, so double and single declare nothing.
  add(".Section A\n"
      "  \"label\": double\n"
      "  'label': single\n"
      "  label: \"quoted value\"\n"
      "  label: plain\n");
  EXPECT_EQ(completions("ref"), (std::vector<std::string>{"\"quoted value\"", "plain"}));
  const struct {
    const char* value;
    bool found;
  } cases[] = {
      {"plain", true}, {"\"quoted value\"", true}, {"quoted value", false}, {"double", false}, {"single", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(index.definition({anyLabel}, c.value).has_value(), c.found);
  }
}

// Only the meta key is compared between a use's references and the target:
// the filters play no part. Fields come before the places in the text, and
// columns count UTF-16 units.
TEST_F(ProjectIndexTest, UsesCoverTheReferringText) {
  // On row 4 é is one unit, so the .ref value starts at column 10, the #intro value at 24 and the
  // @intro value, a key use, at 38. On row 16 the leading spaces, B and the two-unit emoji put
  // #intro's value at 12. The quoted "see" key, the caption field and .emph yield no uses.
  add(".Section Intro\n"
      "  label: intro\n"
      "  see: intro\n"
      "\n"
      "T\xC3\xA9xt .ref:intro and \"x\"#intro and \"y\"@intro and .emph:intro here.\n"
      "\n"
      "\n"
      ".Section Other\n"
      "  label: other\n"
      "  \"see\": intro\n"
      "  see: other\n"
      "  caption: intro\n"
      "\n"
      ".Theorem:\n"
      "  label: intro\n"
      "\n"
      "  B\xF0\x9F\x98\x80"
      "dy \"z\"#intro and .partref:intro\n",
      "a.kob");
  // b.kob declares nothing, yet its use counts.
  add(".Section B\n\nSee .kobref:intro.\n", "b.kob");
  const struct {
    const char* metaKey;
    const char* value;
    std::vector<std::string> found;
  } cases[] = {
      {"label",
       "intro",
       {"a.kob:2:7-12", "a.kob:4:10-15", "a.kob:4:24-29", "a.kob:16:12-17", "a.kob:16:31-36", "b.kob:2:12-17"}},
      {"key", "intro", {"a.kob:4:38-43"}},
      {"label", "other", {"a.kob:10:7-12"}},
      {"label", "absent", {}},
      {"caption", "intro", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.metaKey) + " " + c.value);
    EXPECT_EQ(uses(c.metaKey, c.value), c.found);
  }
}

// Erasing a document takes away everything it contributed, and a new dialect
// reaches the index when it is read again.
TEST_F(ProjectIndexTest, FollowsItsDocumentsAndTheDialect) {
  // 1.kob uses x at row 3, column 9, after "See .ref:"; 2.kob refers to x through its see field at
  // 7-8.
  const IndexedDocument& first = add(".Section A\n  label: x\n\nSee .ref:x here.\n", "1.kob");
  const IndexedDocument& second = add(".Section B\n  label: y\n  see: x\n", "2.kob");
  EXPECT_EQ(uses("label", "x"), (std::vector<std::string>{"1.kob:3:9-10", "2.kob:2:7-8"}));
  // Erasing 1.kob removes the only declaration of x, while 2.kob's use remains.
  index.erase(first);
  EXPECT_FALSE(index.contains(first));
  EXPECT_EQ(uses("label", "x"), (std::vector<std::string>{"2.kob:2:7-8"}));
  EXPECT_FALSE(index.definition({anyLabel}, "x"));
  EXPECT_EQ(completions("ref"), std::vector<std::string>{"y"});
  index.erase(second);
  EXPECT_TRUE(index.documents().empty());
  // A second insert of the same document adds no entry.
  index.insert(first);
  index.insert(first);
  EXPECT_EQ(index.documents().size(), 1u);

  // The new dialect adds only empty shorthands after the header; after reindex nothing refers to
  // label, yet the documents stay inserted.
  load(dialectHeader + "shorthands: {}\n");
  index.reindex();
  EXPECT_TRUE(completions("ref").empty());
  EXPECT_FALSE(index.definition({anyLabel}, "x"));
  EXPECT_TRUE(uses("label", "x").empty());
  EXPECT_TRUE(index.contains(first));
}

}  // namespace
