/*
 * Builds a document's slab in one preorder walk of its Kobu syntax tree, taking structures, meta
 * blocks with the fields of their YAML trees, inline sites and include file names, and keeps it
 * current through patches. patchFor finds, in each list, the span of old records inside the
 * change's reach, walks only the reached nodes into a fresh piece, and lists the structures that
 * hold the change. apply then splices each piece list into place, moves later records by the
 * change's row delta and rewrites the indices that link structures, meta blocks and fields. The
 * point lookups search each list by start.
 */
#include "index/DocumentSlab.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/utils.h"
#include "document/KobuDocument.h"
#include "document/TextChange.h"

extern "C" const TSLanguage* tree_sitter_kobu();
extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

// Records are found by where they start, in rows and bytes or in the protocol's positions.
bool before(TSPoint a, TSPoint b) { return utils::pointBefore(a, b); }

// Whether a node from start to end overlaps the one byte at the point.
bool holds(TSPoint start, TSPoint end, TSPoint point) { return !before(point, start) && before(point, end); }

// Sites of one kind never nest and lie in document order, so the one that
// holds the point, if any, is the last that starts at or before it, or one
// of the empty sites that start at the same place before it.
template <typename Site>
const Site* siteAt(const std::vector<Site>& sites, TSPoint point) {
  // upper_bound yields the first site that starts after the point, and each step back tries the
  // site before it. Example: A at (3,4)-(3,9) and an empty B at (3,4)-(3,4), with the point at
  // (3,6). B does not hold the point, but A starts at the same place, so A is tried next and
  // returned.
  auto after = std::upper_bound(sites.begin(), sites.end(), point,
                                [](TSPoint p, const Site& site) { return before(p, site.start); });
  while (after != sites.begin()) {
    const Site& site = *--after;
    if (holds(site.start, site.end, point)) return &site;
    // Stop once the previous site starts strictly earlier: since sites of one kind never nest, it
    // cannot reach the point.
    if (after == sites.begin() || before(std::prev(after)->start, site.start)) break;
  }
  return nullptr;
}

// The query that finds key-value pairs in a meta block's YAML tree; MetaContext::fieldOf reads
// each match back.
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
  // Built on the first call: one entry per grammar symbol, Other unless the symbol's name is one
  // of the listed node types, so every symbol sharing such a name gets the kind.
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
  // A symbol past the table reads as Other rather than indexing out of range.
  return symbol < kinds.size() ? kinds[symbol] : Kind::Other;
}

// The nodes that may own a meta block.
bool isStructure(TSNode node) {
  // Compares names, not symbols. Text blocks and outer environments of any kind get a structure
  // only here, when one of their meta blocks is met, while visit has already recorded document
  // parts and kobjects.
  const std::string_view type(ts_node_type(node));
  return type == "document_part" || type == "kobject" || type == "text_block" || type.ends_with("outer_environment");
}

// Collects the sites of the Kobu tree in one walk, in document order.
class Collector {
 public:
  // The meta blocks of the walk are the document's from metaBase on.
  Collector(const KobuDocument& document, DocumentSlab& slab, size_t metaBase = 0)
      : document(document), slab(slab), metaBase(metaBase) {}

  // The node and everything under it.
  void walk(TSNode from) {
    // ancestors keeps pace with the cursor's depth, so visit gets each node's parent. An empty
    // stack means the cursor is back at `from`, and the walk ends there instead of climbing above
    // it.
    std::vector<TSNode> ancestors;
    TSTreeCursor cursor = ts_tree_cursor_new(from);
    for (;;) {
      const TSNode node = ts_tree_cursor_current_node(&cursor);
      visit(node, ancestors.empty() ? TSNode{} : ancestors.back());
      if (ts_tree_cursor_goto_first_child(&cursor)) {
        ancestors.push_back(node);
        continue;
      }
      bool more = false;
      // With no child, the next node is the nearest following sibling of the node or of an
      // ancestor; when none is left under `from`, more stays false and the walk ends.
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
        // Without a body, hasValue stays false and the index passes the site over.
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
        // The whole label node serves as both the place a cursor finds and the value's range.
        InlineSite& site = addInline(node, kindOf(node) == Kind::HashLabel ? "#" : "@");
        site.value = document.getNodeText(node);
        site.hasValue = true;
        site.valueRange = document.rangeOf(node);
        break;
      }
      case Kind::FileName: {
        // target stays empty here; IndexedDocument resolves it from its own path.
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

  // Records the structure and returns its index. The type word is the first child whose type ends
  // in "_type". The header runs from the node's start to the end of the last type or title child
  // seen, or to the node's end when it has neither.
  uint32_t addStructure(TSNode node) {
    StructureSite& site = slab.structures.emplace_back();
    site.nodeType = ts_node_type(node);
    TSNode headerEnd = node;
    utils::forEachChild(node, [&](TSNode child) {
      const std::string_view name(ts_node_type(child));
      if (name.ends_with("_type") && site.typeWord.empty()) {
        site.typeWord = document.getNodeText(child);
        headerEnd = child;
      } else if (name == "document_part_title") {
        site.title = document.getNodeText(child);
        headerEnd = child;
      }
      return true;
    });
    site.range = document.rangeOf(node);
    site.headerRange = Range(site.range.start, document.rangeOf(headerEnd).end);
    // A document part or kobject is visited before its children, so addMetaBlock can tell that its
    // parent already owns the last record.
    lastStructureNode = node;
    return static_cast<uint32_t>(slab.structures.size() - 1);
  }

  void addMetaBlock(TSNode node, TSNode parent) {
    // Meta contexts are made by the same walk order, one per meta_block node.
    const MetaContext& context = *document.metaBlocks.at(metaBase + slab.metaBlocks.size());
    MetaBlockSite& site = slab.metaBlocks.emplace_back();
    site.start = ts_node_start_point(node);
    site.end = ts_node_end_point(node);
    site.firstRow = context.lineOffset;
    // Example: a block at lineOffset 4 whose YAML tree ends on row 2 covers document rows 4 to 6.
    site.lastRow = context.lineOffset + ts_node_end_point(ts_tree_root_node(context.tree.get())).row;
    site.parentType = context.parentType;
    site.structureName = context.structureName;
    if (!ts_node_is_null(parent) && isStructure(parent)) {
      // Reuse the structure recorded for this very node, else record the parent now; either way
      // the structure points back to this block.
      site.structure = ts_node_eq(parent, lastStructureNode) ? static_cast<uint32_t>(slab.structures.size() - 1)
                                                             : addStructure(parent);
      slab.structures[site.structure].metaBlock = static_cast<uint32_t>(slab.metaBlocks.size() - 1);
    }
    // The block's fields are appended right after it, so [firstField, endField) is contiguous in
    // the fields list.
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
      // The pair's points come from the YAML tree, whose rows start at zero; lineOffset puts them
      // on document rows.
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
  const size_t metaBase;
  TSNode lastStructureNode{};
};

// Rows move by a signed count through uint32_t arithmetic: row 10 moved by -3 becomes 7.
void moveRows(TSPoint& point, int64_t rows) { point.row = static_cast<uint32_t>(point.row + rows); }

void moveRows(Range& range, int64_t rows) {
  range.start.line = static_cast<uint32_t>(range.start.line + rows);
  range.end.line = static_cast<uint32_t>(range.end.line + rows);
}

void moveRows(StructureSite& site, int64_t rows) {
  moveRows(site.range, rows);
  moveRows(site.headerRange, rows);
}

void moveRows(MetaBlockSite& site, int64_t rows) {
  moveRows(site.start, rows);
  moveRows(site.end, rows);
  site.firstRow = static_cast<uint32_t>(site.firstRow + rows);
  site.lastRow = static_cast<uint32_t>(site.lastRow + rows);
}

void moveRows(FieldSite& site, int64_t rows) {
  moveRows(site.start, rows);
  moveRows(site.end, rows);
  moveRows(site.valueRange, rows);
}

void moveRows(InlineSite& site, int64_t rows) {
  moveRows(site.start, rows);
  moveRows(site.end, rows);
  moveRows(site.valueRange, rows);
}

void moveRows(IncludeSite& site, int64_t rows) {
  moveRows(site.start, rows);
  moveRows(site.end, rows);
  moveRows(site.range, rows);
}

// Removes the span's records, moves those after it by the rows, and puts the
// piece's in their place; adjust fixes the indices of every record kept
// after the span or added, told which.
template <typename Site, typename Adjust>
void splice(std::vector<Site>& sites, const DocumentSlab::Patch::Span& span, std::vector<Site>& added,
            int64_t rows, Adjust adjust) {
  // Later records are adjusted while they still hold indices into the old lists, and then moved;
  // the piece's records get their own adjustment. Example: with first 4, removed 2 and three
  // records added, the record at 6 ends up at 7.
  const auto first = sites.begin() + span.first;
  const auto last = first + span.removed;
  for (auto later = last; later != sites.end(); ++later) {
    adjust(*later, false);
    if (rows != 0) moveRows(*later, rows);
  }
  for (Site& site : added) adjust(site, true);
  // With as many records added as removed, the added ones overwrite the span in place and nothing
  // after it moves in the vector.
  if (added.size() == span.removed) {
    std::move(added.begin(), added.end(), first);
    return;
  }
  const auto at = sites.erase(first, last);
  sites.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// The records of a list from the one at `low` up to the one at `high`, by
// where they start: records lie in document order, the ones of one top-level
// node together.
template <typename Site, typename Start, typename At>
DocumentSlab::Patch::Span spanOf(const std::vector<Site>& sites, Start start, const At& low,
                                 const std::optional<At>& high) {
  // first is the first record starting at or after low, and last the first starting at or after
  // high, or the list's end when there is no high. Example: starts on rows 1, 5, 9 and 12, with
  // low on row 5 and high on row 12, give first 1 and removed 2.
  const auto first =
      std::partition_point(sites.begin(), sites.end(), [&](const Site& site) { return before(start(site), low); });
  const auto last = high ? std::partition_point(first, sites.end(),
                                                [&](const Site& site) { return before(start(site), *high); })
                         : sites.end();
  return DocumentSlab::Patch::Span{static_cast<uint32_t>(first - sites.begin()), static_cast<uint32_t>(last - first)};
}

}  // namespace

DocumentSlab::DocumentSlab(const KobuDocument& document) {
  // Starts with metaBase 0, so the meta blocks line up one to one with the document's meta
  // contexts, in order.
  Collector(document, *this).walk(ts_tree_root_node(document.tree.get()));
}

bool DocumentSlab::Patch::keepsPlaces() const {
  // Compares the lists whose ordinals the index posts: fields, inlines and includes.
  return !whole && piece->fields.size() == fields.removed && piece->inlines.size() == inlines.removed &&
         piece->includes.size() == includes.removed;
}

DocumentSlab::Patch DocumentSlab::patchFor(const KobuDocument& document, const TextChange& change) const {
  Patch patch;
  patch.piece = std::make_unique<DocumentSlab>();
  // An empty change leaves every span empty and rowDelta zero, so applying the patch changes
  // nothing.
  if (change.empty()) return patch;
  if (change.whole()) {
    // A whole-text change rebuilds: the piece is a full slab, each span covers its whole list, and
    // apply takes the piece over by assignment.
    patch.whole = true;
    *patch.piece = DocumentSlab(document);
    patch.structures.removed = static_cast<uint32_t>(structures.size());
    patch.metaBlocks.removed = static_cast<uint32_t>(metaBlocks.size());
    patch.fields.removed = static_cast<uint32_t>(fields.size());
    patch.inlines.removed = static_cast<uint32_t>(inlines.size());
    patch.includes.removed = static_cast<uint32_t>(includes.size());
    return patch;
  }

  // Without until, every record from `from` on is replaced.
  const KobuDocument::Reach reach = document.reachOf(change);
  const TSPoint from = reach.from;
  const std::optional<TSPoint>& until = reach.until;

  // The old records from `from` up to `until` as it stood before the change.
  std::optional<TSPoint> oldUntil;
  // until is a point in the new text, so the change moved it by rowDelta rows; its column stays.
  // Example: until at row 20 after a change that added three rows stood at row 17.
  if (until) oldUntil = TSPoint{static_cast<uint32_t>(until->row - change.rowDelta), until->column};
  const auto pointStart = [](const auto& site) { return site.start; };
  patch.metaBlocks = spanOf(metaBlocks, pointStart, from, oldUntil);
  patch.fields = spanOf(fields, pointStart, from, oldUntil);
  patch.inlines = spanOf(inlines, pointStart, from, oldUntil);
  patch.includes = spanOf(includes, pointStart, from, oldUntil);
  // Structures start in UTF-16 columns; the rows of both ends hold the same
  // text before the ends as before the change.
  const auto utf16 = [&](TSPoint point, uint32_t row) {
    // Converts with the current mapping on the point's own row and then places the column on the
    // given row.
    return Position(row, document.utfMappings->utf8ToUtf16(point.row, point.column).column);
  };
  std::optional<Position> oldUntil16;
  if (until) oldUntil16 = utf16(*until, oldUntil->row);
  patch.structures = spanOf(
      structures, [](const StructureSite& site) { return site.range.start; }, utf16(from, from.row), oldUntil16);

  // Structures before the walked ones that end after `from` hold them.
  const Position from16 = utf16(from, from.row);
  for (uint32_t i = 0; i < patch.structures.first; ++i) {
    if (before(from16, structures[i].range.end)) patch.holding.push_back(i);
  }

  // metaBase is the first replaced meta block, so the piece's first block takes the document's
  // meta context at that index, the contexts being already those of the new text.
  Collector collector(document, *patch.piece, patch.metaBlocks.first);
  for (const TSNode node : reach.nodes) collector.walk(node);
  patch.rowDelta = change.rowDelta;
  return patch;
}

void DocumentSlab::apply(Patch patch) {
  DocumentSlab& piece = *patch.piece;
  if (patch.whole) {
    *this = std::move(piece);
    return;
  }
  // Moves an index that points past its span by the change in that list's length and leaves the
  // none marker as it is. Example: meta block 9, with a span that removes 2 and adds 3, becomes
  // 10.
  const auto shift = [](uint32_t& index, const Patch::Span& span, size_t added, uint32_t none) {
    if (index == none) return;
    index = static_cast<uint32_t>(index + static_cast<int64_t>(added) - span.removed);
  };
  // The added counts, used by shift for the records kept after each span.
  const size_t addedStructures = piece.structures.size();
  const size_t addedMetaBlocks = piece.metaBlocks.size();
  const size_t addedFields = piece.fields.size();
  splice(structures, patch.structures, piece.structures, patch.rowDelta, [&](StructureSite& site, bool added) {
    if (site.metaBlock == StructureSite::noMetaBlock) return;
    // Piece records hold indices into the piece's own lists, counted from zero; adding the span's
    // first makes them the slab's indices.
    if (added) site.metaBlock += patch.metaBlocks.first;
    else shift(site.metaBlock, patch.metaBlocks, addedMetaBlocks, StructureSite::noMetaBlock);
  });
  splice(metaBlocks, patch.metaBlocks, piece.metaBlocks, patch.rowDelta, [&](MetaBlockSite& site, bool added) {
    if (added) {
      if (site.structure != MetaBlockSite::noStructure) site.structure += patch.structures.first;
      site.firstField += patch.fields.first;
      site.endField += patch.fields.first;
    } else {
      shift(site.structure, patch.structures, addedStructures, MetaBlockSite::noStructure);
      shift(site.firstField, patch.fields, addedFields, UINT32_MAX);
      shift(site.endField, patch.fields, addedFields, UINT32_MAX);
    }
  });
  splice(fields, patch.fields, piece.fields, patch.rowDelta, [&](FieldSite& site, bool added) {
    if (added) site.metaBlock += patch.metaBlocks.first;
    else shift(site.metaBlock, patch.metaBlocks, addedMetaBlocks, UINT32_MAX);
  });
  // These structures start before the change and only their ends move.
  for (const uint32_t holder : patch.holding) {
    Position& end = structures[holder].range.end;
    end.line = static_cast<uint32_t>(end.line + patch.rowDelta);
  }
  // Inline and include records point into no other list, so only their places and rows change.
  splice(inlines, patch.inlines, piece.inlines, patch.rowDelta, [](InlineSite&, bool) {});
  splice(includes, patch.includes, piece.includes, patch.rowDelta, [](IncludeSite&, bool) {});
}

const IncludeSite* DocumentSlab::includeAt(TSPoint point) const { return siteAt(includes, point); }

const InlineSite* DocumentSlab::inlineAt(TSPoint point) const { return siteAt(inlines, point); }

const MetaBlockSite* DocumentSlab::metaBlockAt(TSPoint point) const { return siteAt(metaBlocks, point); }

const FieldSite* DocumentSlab::fieldAt(TSPoint point) const {
  // Scans meta blocks in order by row range only. The first block whose rows hold the point
  // decides the result: a point on its rows but outside all of its fields gives nullptr, and later
  // blocks are not tried.
  for (const MetaBlockSite& block : metaBlocks) {
    if (block.firstRow > point.row || point.row > block.lastRow) continue;
    for (uint32_t i = block.firstField; i < block.endField; ++i) {
      if (holds(fields[i].start, fields[i].end, point)) return &fields[i];
    }
    return nullptr;
  }
  return nullptr;
}
