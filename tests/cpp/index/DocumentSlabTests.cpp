/*
 * Checks that a DocumentSlab built from a parsed KobuDocument records its structures, meta blocks,
 * YAML fields, inline references and includes with the expected ranges, with columns in UTF-16
 * units. A final test compares each slab lookup with a walk of the syntax tree and of the meta
 * blocks' YAML trees at every point of many texts, so the slab must answer as the trees do.
 */
#include "index/DocumentSlab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GeneratedText.h"
#include "TestFiles.h"
#include "base/NodeQuery.h"
#include "base/utils.h"
#include "document/KobuDocument.h"

extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

// Prints start line:character-end line:character, so one string comparison checks all four
// numbers.
std::string rangeText(const Range& range) {
  return std::to_string(range.start.line) + ":" + std::to_string(range.start.character) + "-" +
         std::to_string(range.end.line) + ":" + std::to_string(range.end.character);
}

TEST(DocumentSlabTest, HoldsWhatEachConstructContributes) {
  auto document = documentFromText(
      ".include intro.kob\n"
      "\n"
      ".Section R\xC3\xA9sults .emph:x\n"
      "  label: sec-results\n"
      "  'see': \"thm\"\n"
      "\n"
      "We .ref:sec-results and \"this\"#thm and \xF0\x9F\x98\x80 \"it\"@fig here.\n"
      "\n"
      "\n"
      ".Theorem:\n"
      "  label: thm\n"
      "\n"
      "  Every even number is even.\n"
      "\n"
      "\n"
      ".note:\n"
      "  caption: c\n"
      "\n"
      "  Inside.\n");
  ASSERT_FALSE(ts_node_has_error(ts_tree_root_node(document->tree.get())));
  const DocumentSlab slab(*document);

  // The Theorem and the note lie inside the Section's range, which runs to the text's end at 19:0,
  // yet each is its own entry.
  ASSERT_EQ(slab.structures.size(), 3u);
  EXPECT_EQ(slab.structures[0].nodeType, "document_part");
  EXPECT_EQ(slab.structures[0].typeWord, "Section");
  // The header ends at column 24, not 25: é is two bytes but one UTF-16 unit.
  EXPECT_EQ(slab.structures[0].title, "R\xC3\xA9sults .emph:x");
  EXPECT_EQ(rangeText(slab.structures[0].headerRange), "2:0-2:24");
  EXPECT_EQ(rangeText(slab.structures[0].range), "2:0-19:0");
  EXPECT_EQ(slab.structures[1].nodeType, "kobject");
  EXPECT_EQ(slab.structures[1].typeWord, "Theorem");
  EXPECT_EQ(slab.structures[1].title, "");
  EXPECT_EQ(slab.structures[2].nodeType, "classic_outer_environment");
  EXPECT_EQ(slab.structures[2].typeWord, "note");

  ASSERT_EQ(slab.metaBlocks.size(), 3u);
  // Each tuple holds parentType, structureName, structure index, first row and the index of the
  // block's first field; the Section's two fields make the Theorem's block start at 2. The note's
  // parent type is outer_environment, not its node type.
  const std::vector<std::tuple<std::string, std::string, uint32_t, uint32_t, uint32_t>> blocks{
      {"document_part", "Section", 0, 2, 0}, {"kobject", "Theorem", 1, 9, 2}, {"outer_environment", "note", 2, 15, 3}};
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const MetaBlockSite& block = slab.metaBlocks[i];
    EXPECT_EQ(block.parentType, std::get<0>(blocks[i]));
    EXPECT_EQ(block.structureName, std::get<1>(blocks[i]));
    EXPECT_EQ(block.structure, std::get<2>(blocks[i]));
    EXPECT_EQ(block.firstRow, std::get<3>(blocks[i]));
    EXPECT_EQ(block.firstField, std::get<4>(blocks[i]));
  }

  std::vector<std::string> fields;
  // Keys and values keep their quotes, as 'see' and "thm" show; sec-results starts after "  label:
  // " at column 9, and the number after # is the owning block's index.
  for (const FieldSite& field : slab.fields) {
    fields.push_back(field.key + "=" + field.value + "@" + rangeText(field.valueRange) + "#" +
                     std::to_string(field.metaBlock));
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"label=sec-results@3:9-3:20#0", "'see'=\"thm\"@4:9-4:14#0",
                                              "label=thm@10:9-10:12#1", "caption=c@16:11-16:12#2"}));

  // Columns count UTF-16 units: the emoji before "@fig" counts two.
  std::vector<std::string> inlines;
  // The range is appended only when hasValue is set; shorthand sites are named # and @.
  for (const InlineSite& site : slab.inlines) {
    inlines.push_back(site.typeName + "=" + site.value + (site.hasValue ? "@" + rangeText(site.valueRange) : ""));
  }
  EXPECT_EQ(inlines, (std::vector<std::string>{"emph=x@2:23-2:24", "ref=sec-results@6:8-6:19", "#=thm@6:31-6:34",
                                               "@=fig@6:47-6:50"}));

  // The include's range covers only the file name after ".include ".
  ASSERT_EQ(slab.includes.size(), 1u);
  EXPECT_EQ(slab.includes[0].fileName, "intro.kob");
  EXPECT_EQ(rangeText(slab.includes[0].range), "0:9-0:18");
}

// Each block starts on the row of its heading and runs through the blank line
// after it, where its YAML text ends.
TEST(DocumentSlabTest, MetaBlocksSpanTheRowsOfTheirYamlText) {
  auto document = documentFromText(workedExample);
  const DocumentSlab slab(*document);
  ASSERT_EQ(slab.metaBlocks.size(), 2u);
  EXPECT_EQ(std::make_pair(slab.metaBlocks[0].firstRow, slab.metaBlocks[0].lastRow), std::make_pair(2u, 4u));
  EXPECT_EQ(std::make_pair(slab.metaBlocks[1].firstRow, slab.metaBlocks[1].lastRow), std::make_pair(9u, 11u));
}

// The worked example, each file of the fuzz corpus read as bytes, and 40 documents from a
// GeneratedText built with 7, each given the names a.kob and ../b.kob.
std::vector<std::string> lookupTexts() {
  std::vector<std::string> texts{workedExample};
  for (const auto& entry : std::filesystem::directory_iterator(KOBU_SOURCE_DIR "/fuzz/corpus")) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    texts.push_back(content.str());
  }
  GeneratedText generated(7);
  for (int i = 0; i < 40; ++i) texts.push_back(generated.document({"a.kob", "../b.kob"}));
  return texts;
}

// What a cursor at the point is on, found by walking the syntax tree over the
// one byte at the point: the node of a definition's starting place, and the
// field that the YAML query finds there in the meta block of the point's row.
struct Walked {
  std::string node;
  std::string field;
};

// The first meta block whose rows, from its first through the last of its
// YAML tree, hold the row.
const MetaContext* metaContextAt(const KobuDocument& document, uint32_t row) {
  for (const auto& context : document.metaBlocks) {
    // lineOffset shifts the YAML tree's zero-based end row into document rows; the comparison
    // includes that last row.
    const uint32_t last = context->lineOffset + ts_node_end_point(ts_tree_root_node(context->tree.get())).row;
    if (context->lineOffset <= row && row <= last) return context.get();
  }
  return nullptr;
}

Walked walk(const KobuDocument& document, const NodeQuery& places, const TSQuery* fieldQuery, TSPoint point) {
  Walked walked;
  // A one-column range from the point selects the node over that byte.
  const TSPoint next{point.row, point.column + 1};
  if (const auto node = places.first(ts_tree_root_node(document.tree.get()), point, next)) {
    walked.node = std::string(ts_node_type(*node)) + "@" + std::to_string(ts_node_start_byte(*node));
  }
  const MetaContext* context = metaContextAt(document, point.row);
  if (context == nullptr) return walked;
  // Only the row moves into the YAML tree; the column is used unchanged.
  const TSPoint relative{point.row - context->lineOffset, point.column};
  TSQueryCursorPtr cursor(ts_query_cursor_new());
  ts_query_cursor_set_point_range(cursor.get(), relative, TSPoint{relative.row, relative.column + 1});
  ts_query_cursor_exec(cursor.get(), fieldQuery, ts_tree_root_node(context->tree.get()));
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) {
    if (const auto field = MetaContext::fieldOf(fieldQuery, match)) {
      walked.field =
          document.getMetaNodeText(context, field->key) + "=" + document.getMetaNodeText(context, field->value);
      break;
    }
  }
  return walked;
}

Walked lookUp(const KobuDocument& document, const DocumentSlab& slab, TSPoint point) {
  Walked found;
  const auto byteOf = [&](TSPoint start) {
    // The start byte of the node that begins at the point.
    uint32_t byte = 0;
    // Steps past one newline per earlier row, then adds the column as bytes, so this equals
    // ts_node_start_byte only for a start column counted in bytes, as tree-sitter points count it.
    for (uint32_t row = 0; row < start.row; ++row) byte = static_cast<uint32_t>(document.source.find('\n', byte)) + 1;
    return std::to_string(byte + start.column);
  };
  // Each later lookup overwrites node, so a meta block outranks an inline site, which outranks an
  // include, and the walk's first place must agree.
  if (const IncludeSite* include = slab.includeAt(point)) found.node = "filename@" + byteOf(include->start);
  if (const InlineSite* site = slab.inlineAt(point)) {
    // Every inline type name other than # and @ maps to short_inner_environment.
    const char* type = site->typeName == "#"   ? "verbose_inner_environment_hash_end"
                       : site->typeName == "@" ? "verbose_inner_environment_at_end"
                                               : "short_inner_environment";
    found.node = std::string(type) + "@" + byteOf(site->start);
  }
  if (const MetaBlockSite* block = slab.metaBlockAt(point)) found.node = "meta_block@" + byteOf(block->start);
  if (const FieldSite* field = slab.fieldAt(point)) found.field = field->key + "=" + field->value;
  return found;
}

// The slab's lookups against the walk they stand for, at every point of each
// text and a little past its lines.
TEST(DocumentSlabTest, LookupsFindWhatAWalkOfTheSyntaxTreeFinds) {
  // One capture name over the five node types that the include, inline and meta block lookups
  // stand for.
  const NodeQuery places("placesQuery",
                         "(filename) @p (short_inner_environment) @p (verbose_inner_environment_hash_end) @p "
                         "(verbose_inner_environment_at_end) @p (meta_block) @p");
  const TSQueryPtr fieldQuery =
      utils::compileQuery(tree_sitter_yaml(), "fieldQuery", MetaContext::metaFieldQueryString);
  for (const std::string& text : lookupTexts()) {
    SCOPED_TRACE(text);
    auto document = documentFromText(text);
    const DocumentSlab slab(*document);
    // Two extra rows and 90 columns reach past line ends and the text's end, where both sides must
    // find nothing.
    const uint32_t rows = ts_node_end_point(ts_tree_root_node(document->tree.get())).row + 2;
    for (uint32_t row = 0; row < rows; ++row) {
      for (uint32_t column = 0; column < 90; ++column) {
        const TSPoint point{row, column};
        const Walked walked = walk(*document, places, fieldQuery.get(), point);
        const Walked found = lookUp(*document, slab, point);
        // Stops at the first mismatch, named by row:column.
        ASSERT_EQ(found.node, walked.node) << row << ":" << column;
        ASSERT_EQ(found.field, walked.field) << row << ":" << column;
      }
    }
  }
}

}  // namespace
