#include "index/DocumentSlab.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/utils.h"
#include "document/KobuDocument.h"

extern "C" const TSLanguage* tree_sitter_kobu();
extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

bool before(TSPoint a, TSPoint b) { return a.row < b.row || (a.row == b.row && a.column < b.column); }

// Whether a node from start to end overlaps the one byte at the point.
bool holds(TSPoint start, TSPoint end, TSPoint point) { return !before(point, start) && before(point, end); }

// Sites of one kind never nest and lie in document order, so the one that
// holds the point, if any, is the last that starts at or before it, or one
// of the empty sites that start at the same place before it.
template <typename Site>
const Site* siteAt(const std::vector<Site>& sites, TSPoint point) {
  auto after = std::upper_bound(sites.begin(), sites.end(), point,
                                [](TSPoint p, const Site& site) { return before(p, site.start); });
  while (after != sites.begin()) {
    const Site& site = *--after;
    if (holds(site.start, site.end, point)) return &site;
    if (after == sites.begin() || before(std::prev(after)->start, site.start)) break;
  }
  return nullptr;
}

const TSQuery* fieldQuery() {
  // Compiled once for the process; a compiled query is only read.
  static const TSQueryPtr query =
      utils::compileQuery(tree_sitter_yaml(), "fieldQuery", MetaContext::metaFieldQueryString);
  return query.get();
}

// What the walk takes from a node, by the node's type.
enum class Kind : uint8_t { Other, DocumentPart, Kobject, MetaBlock, ShortInnerEnvironment, HashLabel, AtLabel, FileName };

// By symbol of the grammar: the walk compares numbers, not names, at every
// node. Several symbols may bear one name.
Kind kindOf(TSNode node) {
  static const std::vector<Kind> kinds = [] {
    const std::pair<const char*, Kind> named[] = {
        {"document_part", Kind::DocumentPart},
        {"kobject", Kind::Kobject},
        {"meta_block", Kind::MetaBlock},
        {"short_inner_environment", Kind::ShortInnerEnvironment},
        {"verbose_inner_environment_hash_end", Kind::HashLabel},
        {"verbose_inner_environment_at_end", Kind::AtLabel},
        {"filename", Kind::FileName},
    };
    const TSLanguage* language = tree_sitter_kobu();
    std::vector<Kind> table(ts_language_symbol_count(language), Kind::Other);
    for (TSSymbol symbol = 0; symbol < table.size(); ++symbol) {
      const char* name = ts_language_symbol_name(language, symbol);
      for (const auto& [type, kind] : named) {
        if (name != nullptr && std::strcmp(name, type) == 0) table[symbol] = kind;
      }
    }
    return table;
  }();
  const TSSymbol symbol = ts_node_symbol(node);
  return symbol < kinds.size() ? kinds[symbol] : Kind::Other;
}

// The nodes that may own a meta block.
bool isStructure(TSNode node) {
  const std::string_view type(ts_node_type(node));
  return type == "document_part" || type == "kobject" || type == "text_block" || type.ends_with("outer_environment");
}

// Collects the sites of the Kobu tree in one walk, in document order.
class Collector {
 public:
  Collector(const KobuDocument& document, DocumentSlab& slab) : document(document), slab(slab) {}

  void walk() {
    std::vector<TSNode> ancestors;
    TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(document.tree.get()));
    for (;;) {
      const TSNode node = ts_tree_cursor_current_node(&cursor);
      visit(node, ancestors.empty() ? TSNode{} : ancestors.back());
      if (ts_tree_cursor_goto_first_child(&cursor)) {
        ancestors.push_back(node);
        continue;
      }
      bool more = false;
      while (!(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
        if (ancestors.empty() || !ts_tree_cursor_goto_parent(&cursor)) break;
        ancestors.pop_back();
      }
      if (!more) break;
    }
    ts_tree_cursor_delete(&cursor);
  }

 private:
  void visit(TSNode node, TSNode parent) {
    switch (kindOf(node)) {
      case Kind::DocumentPart:
      case Kind::Kobject:
        addStructure(node);
        break;
      case Kind::MetaBlock:
        addMetaBlock(node, parent);
        break;
      case Kind::ShortInnerEnvironment: {
        const std::optional<TSNode> body = utils::getChild(node, "short_inner_environment_body");
        InlineSite& site = addInline(node, document.childText(node, "short_inner_environment_type"));
        if (body) {
          site.value = document.getNodeText(*body);
          site.hasValue = true;
          site.valueRange = document.rangeOf(*body);
        }
        break;
      }
      case Kind::HashLabel:
      case Kind::AtLabel: {
        InlineSite& site = addInline(node, kindOf(node) == Kind::HashLabel ? "#" : "@");
        site.value = document.getNodeText(node);
        site.hasValue = true;
        site.valueRange = document.rangeOf(node);
        break;
      }
      case Kind::FileName: {
        IncludeSite& site = slab.includes.emplace_back();
        site.fileName = document.getNodeText(node);
        site.start = ts_node_start_point(node);
        site.end = ts_node_end_point(node);
        site.range = document.rangeOf(node);
        break;
      }
      case Kind::Other:
        break;
    }
  }

  uint32_t addStructure(TSNode node) {
    StructureSite& site = slab.structures.emplace_back();
    site.nodeType = ts_node_type(node);
    TSNode headerEnd = node;
    const uint32_t count = ts_node_child_count(node);
    for (uint32_t i = 0; i < count; ++i) {
      const TSNode child = ts_node_child(node, i);
      const char* childType = ts_node_type(child);
      const std::string_view name(childType);
      if (name.ends_with("_type") && site.typeWord.empty()) {
        site.typeWord = document.getNodeText(child);
        headerEnd = child;
      } else if (name == "document_part_title") {
        site.title = document.getNodeText(child);
        headerEnd = child;
      }
    }
    site.range = document.rangeOf(node);
    site.headerRange = Range(site.range.start, document.rangeOf(headerEnd).end);
    lastStructureNode = node;
    return static_cast<uint32_t>(slab.structures.size() - 1);
  }

  void addMetaBlock(TSNode node, TSNode parent) {
    // Meta contexts are made by the same walk order, one per meta_block node.
    const MetaContext& context = *document.metaBlocks.at(slab.metaBlocks.size());
    MetaBlockSite& site = slab.metaBlocks.emplace_back();
    site.start = ts_node_start_point(node);
    site.end = ts_node_end_point(node);
    site.firstRow = context.lineOffset;
    site.lastRow = context.lineOffset + ts_node_end_point(ts_tree_root_node(context.tree.get())).row;
    site.parentType = context.parentType;
    site.structureName = context.structureName;
    if (!ts_node_is_null(parent) && isStructure(parent)) {
      site.structure = ts_node_eq(parent, lastStructureNode) ? static_cast<uint32_t>(slab.structures.size() - 1)
                                                             : addStructure(parent);
      slab.structures[site.structure].metaBlock = static_cast<uint32_t>(slab.metaBlocks.size() - 1);
    }
    site.firstField = static_cast<uint32_t>(slab.fields.size());
    addFields(context, static_cast<uint32_t>(slab.metaBlocks.size() - 1));
    slab.metaBlocks.back().endField = static_cast<uint32_t>(slab.fields.size());
  }

  void addFields(const MetaContext& context, uint32_t metaBlock) {
    const TSQuery* query = fieldQuery();
    TSQueryCursor* cursor = ts_query_cursor_new();
    ts_query_cursor_exec(cursor, query, ts_tree_root_node(context.tree.get()));
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor, &match)) {
      const std::optional<MetaContext::Field> field = MetaContext::fieldOf(query, match);
      if (!field) continue;
      FieldSite& site = slab.fields.emplace_back();
      site.key = document.getMetaNodeText(&context, field->key);
      site.value = document.getMetaNodeText(&context, field->value);
      site.start = ts_node_start_point(field->pair);
      site.end = ts_node_end_point(field->pair);
      site.start.row += context.lineOffset;
      site.end.row += context.lineOffset;
      site.valueRange = document.rangeOf(field->value, context.lineOffset);
      site.metaBlock = metaBlock;
    }
    ts_query_cursor_delete(cursor);
  }

  InlineSite& addInline(TSNode node, std::string typeName) {
    InlineSite& site = slab.inlines.emplace_back();
    site.typeName = std::move(typeName);
    site.start = ts_node_start_point(node);
    site.end = ts_node_end_point(node);
    return site;
  }

  const KobuDocument& document;
  DocumentSlab& slab;
  TSNode lastStructureNode{};
};

}  // namespace

DocumentSlab::DocumentSlab(const KobuDocument& document) { Collector(document, *this).walk(); }

const IncludeSite* DocumentSlab::includeAt(TSPoint point) const { return siteAt(includes, point); }

const InlineSite* DocumentSlab::inlineAt(TSPoint point) const { return siteAt(inlines, point); }

const MetaBlockSite* DocumentSlab::metaBlockAt(TSPoint point) const { return siteAt(metaBlocks, point); }

const FieldSite* DocumentSlab::fieldAt(TSPoint point) const {
  for (const MetaBlockSite& block : metaBlocks) {
    if (block.firstRow > point.row || point.row > block.lastRow) continue;
    for (uint32_t i = block.firstField; i < block.endField; ++i) {
      if (holds(fields[i].start, fields[i].end, point)) return &fields[i];
    }
    return nullptr;
  }
  return nullptr;
}
