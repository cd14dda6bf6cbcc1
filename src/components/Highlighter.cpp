/*
 * Produces LSP semantic tokens for a Kobu document. Kobu query captures, YAML captures of each
 * meta block and whole comment lines are gathered as candidates, and one winner is kept per start
 * position. The winners are split into one-line pieces, converted to UTF-16 and encoded as
 * relative five-number entries. Open documents keep their tokens per document key, with the
 * document version and dialect version they match, so an edit takes again only the rows it
 * reached. Changing the token types clears what was kept, since kept tokens hold type indices.
 */
#include "components/Highlighter.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/Cancellation.h"
#include "base/utils.h"
#include "document/KobuDocument.h"
#include "index/IndexedDocument.h"
#include "workspace/Workspace.h"

const std::string Highlighter::kobuHighlightQuery = "kobuHighlightQuery";
const std::string Highlighter::yamlHighlightQuery = "yamlHighlightQuery";

const Component::QueryTable Highlighter::queryStringsByName = {
    {kobuHighlightQuery,
     {tree_sitter_kobu(),
      "; Each capture is the token type of the construct, except @body, the\n"
      "; body of an inner environment, whose type the dialect decides.\n"
      "(include) @keyword\n"
      "(filename) @string\n"
      "(document_part_type) @type\n"
      "(kobject_type) @type\n"
      "(document_part_title) @namespace\n"
      "(outer_environment_type) @macro\n"
      "(short_inner_environment_type) @macro\n"
      "(verbose_inner_environment_type) @macro\n"
      "(short_inner_environment_body) @body\n"
      "(verbose_inner_environment_body) @body\n"
      "(verbose_inner_environment_hash_end) @variable\n"
      "(verbose_inner_environment_at_end) @variable\n"
      "(fragile_outer_environment_body) @string\n"
      "(math_environment_body) @number\n"}},
    {yamlHighlightQuery,
     {tree_sitter_yaml(),
      "; The order of the patterns reflects their priority: when several\n"
      "; patterns capture the same node, the type of the first one wins.\n"
      "(block_mapping_pair\n"
      "  key: (flow_node [(double_quote_scalar) (single_quote_scalar)] @property))\n"
      "(block_mapping_pair\n"
      "  key: (flow_node (plain_scalar (string_scalar) @property)))\n"
      "(flow_mapping\n"
      "  (_ key: (flow_node [(double_quote_scalar) (single_quote_scalar)] @property)))\n"
      "(flow_mapping\n"
      "  (_ key: (flow_node (plain_scalar (string_scalar) @property))))\n"
      "(boolean_scalar) @keyword\n"
      "(null_scalar) @enum\n"
      "(double_quote_scalar) @string\n"
      "(single_quote_scalar) @string\n"
      "((block_scalar) @string (#set! \"priority\" 99))\n"
      "(string_scalar) @string\n"
      "(escape_sequence) @string\n"
      "(integer_scalar) @number\n"
      "(float_scalar) @number\n"
      "(comment) @comment\n"
      "(anchor_name) @type\n"
      "(alias_name) @type\n"
      "(tag) @type\n"
      "[(yaml_directive) (tag_directive) (reserved_directive)] @modifier\n"
      "[\",\" \"-\" \":\" \">\" \"?\" \"|\"] @operator\n"
      "[\"[\" \"]\" \"{\" \"}\"] @operator\n"
      "[\"*\" \"&\" \"---\" \"...\"] @operator\n"}},
};

namespace {

using NodeInfo = Highlighter::NodeInfo;

// Appends every capture of the query over the tree, rows moved down by rowOffset.
void addCaptures(const TSQuery* query, const TSTree* tree, uint32_t rowOffset, std::vector<NodeInfo>& nodes) {
  TSQueryCursorPtr cursor(ts_query_cursor_new());
  // Nodes nested deeper than anyone writes are left uncoloured: the runtime's
  // query cursor slows to a crawl past some 65,000 levels.
  ts_query_cursor_set_max_start_depth(cursor.get(), 1024);
  ts_query_cursor_exec(cursor.get(), query, ts_tree_root_node(tree));
  TSQueryMatch match;
  // matched counts from 1, so the cancellation check runs once every 1024 matches.
  for (uint32_t matched = 1; ts_query_cursor_next_match(cursor.get(), &match); ++matched) {
    if (matched % 1024 == 0) Cancellation::checkpoint();
    for (uint16_t i = 0; i < match.capture_count; ++i) {
      uint32_t length = 0;
      // The capture name becomes the token type, which is later looked up by name.
      const char* name = ts_query_capture_name_for_id(query, match.captures[i].index, &length);
      TSPoint start = ts_node_start_point(match.captures[i].node);
      TSPoint end = ts_node_end_point(match.captures[i].node);
      // Meta block trees count rows from their own start; adding rowOffset places them in the
      // document.
      start.row += rowOffset;
      end.row += rowOffset;
      nodes.push_back(NodeInfo{start, end, std::string(name, length)});
    }
  }
}

// The protocol's tokens lie on one line each, so a node over several lines
// becomes one token per line it covers, each cut at the end of that line's
// content (before its CR LF); empty pieces are left out.
void splitByLine(const NodeInfo& node, const KobuDocument& document, std::vector<NodeInfo>& out) {
  // A one-line node is kept as it is, without being cut to the line's content.
  if (node.startPoint.row == node.endPoint.row) {
    out.push_back(node);
    return;
  }
  for (uint32_t row = node.startPoint.row; row <= node.endPoint.row; ++row) {
    const uint32_t lineEnd = document.lineLength(row);
    const uint32_t start = row == node.startPoint.row ? node.startPoint.column : 0;
    // E.g. a node from (3,4) to (5,2) gives (3,4) to the end of row 3, all of row 4, and (5,0) to
    // (5,2).
    const uint32_t end = row == node.endPoint.row ? std::min(node.endPoint.column, lineEnd) : lineEnd;
    if (end > start) out.push_back(NodeInfo{TSPoint{row, start}, TSPoint{row, end}, node.nodeType});
  }
}

// Whether the body of the inner environment names a value: the dialect gives
// its type references, whatever the type's name.
bool namesValue(const DialectManager& dialect, const std::string& source, TSNode environment) {
  // Stops at the first named type child and takes its text from the source by bytes.
  std::optional<std::string> name;
  utils::forEachChild(environment, [&](TSNode child) {
    const std::string_view type = ts_node_type(child);
    if (ts_node_is_named(child) && (type == "short_inner_environment_type" || type == "verbose_inner_environment_type")) {
      const uint32_t start = ts_node_start_byte(child);
      name = source.substr(start, ts_node_end_byte(child) - start);
    }
    return !name;
  });
  // A body whose environment has no type child names nothing.
  return name && !dialect.getPossibleReferencesByTypeName(*name).empty();
}

}  // namespace

Highlighter::Highlighter(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Highlighter::getQueryStringByName() const { return queryStringsByName; }

// Kept tokens hold indices into the old type list, so they are cleared.
void Highlighter::setTokenTypes(std::vector<std::string> types) {
  kept.clear();
  tokenTypes = std::move(types);
  tokenTypeIndex.clear();
  for (std::size_t i = 0; i < tokenTypes.size(); ++i) tokenTypeIndex[tokenTypes[i]] = i;
}

void Highlighter::setTokenModifiers(std::vector<std::string> modifiers) {
  tokenModifiers = std::move(modifiers);
  tokenModifierIndex.clear();
  for (std::size_t i = 0; i < tokenModifiers.size(); ++i) tokenModifierIndex[tokenModifiers[i]] = i;
}

std::vector<uint32_t> Highlighter::semanticTokens(const TextDocumentIdentifier& identifier) {
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  if (document == nullptr) return {};
  // Kept tokens are encoded whole; a document that is not kept is taken fresh, with bounds 0 to
  // UINT32_MAX, which rowTokens treats as the whole document.
  if (const std::vector<Token>* tokens = keptTokens(identifier.uri, *document)) {
    return encode(tokens->begin(), tokens->end());
  }
  return tokensOfRows(document, 0, UINT32_MAX);
}

std::vector<uint32_t> Highlighter::semanticTokensRange(const TextDocumentIdentifier& identifier, const Range& range) {
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  if (document == nullptr || range.end.line < range.start.line) return {};
  if (const std::vector<Token>* tokens = keptTokens(identifier.uri, *document)) {
    // Kept tokens are sorted by row, so two binary searches find the range's rows, with both ends
    // inclusive.
    const auto first = std::partition_point(tokens->begin(), tokens->end(),
                                            [&](const Token& token) { return token.row < range.start.line; });
    const auto last =
        std::partition_point(first, tokens->end(), [&](const Token& token) { return token.row <= range.end.line; });
    return encode(first, last);
  }
  return tokensOfRows(document, range.start.line, range.end.line);
}

// Returns the kept tokens of an open document after bringing them up to the document's version, or
// null when the document is not open or is not the indexed one; the pointer stays usable until the
// entry is erased.
const std::vector<Highlighter::Token>* Highlighter::keptTokens(const std::string& uri, const KobuDocument& document) {
  const IndexedDocument* indexed = workspace.getDocumentByUri(uri);
  // Only open documents keep their tokens: a closed one is read rarely, and
  // thousands of them would hold their tokens for nothing.
  std::erase_if(kept, [&](const auto& entry) {
    const IndexedDocument* held = workspace.getDocument(entry.first);
    return held == nullptr || !held->open;
  });
  // A parsed document other than the one indexed for the URI is not kept.
  if (indexed == nullptr || !indexed->open || &indexed->document() != &document) return nullptr;
  Kept& tokens = kept[utils::pathKey(indexed->path())];
  // A changed dialect version takes everything again, since which bodies name a value depends on
  // the dialect.
  const TextChange change = tokens.dialect == workspace.dialectVersion() ? document.changesSince(tokens.version)
                                                                         : TextChange::everything();
  if (change.whole()) {
    tokens.tokens = rowTokens(&document, 0, UINT32_MAX);
  } else if (!change.empty()) {
    // Rows before the first node the change reaches are as they were; from
    // the row after the last one ends on, they are the old ones moved.
    const KobuDocument::Reach reach = document.reachOf(change);
    const uint32_t from = reach.from.row;
    std::optional<uint32_t> until;
    // An until at column 0 ends at the start of its row, so that row is the first untouched one;
    // otherwise the row after it is. E.g. (9,0) gives 9 and (9,4) gives 10.
    if (reach.until) until = reach.until->column == 0 ? reach.until->row : reach.until->row + 1;
    std::vector<Token>& held = tokens.tokens;
    const auto first =
        std::partition_point(held.begin(), held.end(), [&](const Token& token) { return token.row < from; });
    const auto last = until ? std::partition_point(first, held.end(), [&](const Token& token) {
      // Kept rows are old rows, so until is mapped back by rowDelta in signed 64-bit, which a
      // negative delta cannot wrap; e.g. until 10 with a delta of 2 marks old rows below 8 as
      // reached.
      return static_cast<int64_t>(token.row) < static_cast<int64_t>(*until) - change.rowDelta;
    })
                            : held.end();
    // Taken before anything kept changes: a request stopped while it runs
    // leaves what was kept as it was.
    std::vector<Token> fresh = rowTokens(&document, from, until ? *until - 1 : UINT32_MAX);
    for (auto later = last; later != held.end(); ++later) {
      // Rows after the reach move by the change's row delta; their columns are kept.
      later->row = static_cast<uint32_t>(later->row + change.rowDelta);
    }
    const auto at = held.erase(first, last);
    // The old tokens of the reached rows are replaced in place by the fresh ones, so the list
    // stays sorted by row.
    held.insert(at, fresh.begin(), fresh.end());
  }
  tokens.version = document.version();
  // Both versions are recorded only after the update finishes, so a request stopped partway leaves
  // the entry to be brought up to date next time.
  tokens.dialect = workspace.dialectVersion();
  return &tokens.tokens;
}

std::vector<uint32_t> Highlighter::tokensOfRows(const KobuDocument* document, uint32_t firstRow,
                                                uint32_t lastRow) const {
  const std::vector<Token> tokens = rowTokens(document, firstRow, lastRow);
  return encode(tokens.begin(), tokens.end());
}

std::vector<uint32_t> Highlighter::encode(std::vector<Token>::const_iterator first,
                                          std::vector<Token>::const_iterator last) {
  std::vector<uint32_t> encoded;
  // Five numbers per token: line delta, start delta, length, type index and modifiers.
  encoded.reserve(static_cast<size_t>(last - first) * 5);
  uint32_t previousLine = 0;
  uint32_t previousStart = 0;
  for (auto token = first; token != last; ++token) {
    // Cancellation is checked every 1024 tokens, starting with the first.
    if ((token - first) % 1024 == 0) Cancellation::checkpoint();
    encoded.push_back(token->row - previousLine);
    // The start is relative to the previous token only on the same line; e.g. tokens at (2,4) and
    // (2,10) give 6, then one at (3,1) gives 1.
    encoded.push_back(token->row == previousLine ? token->column - previousStart : token->column);
    encoded.push_back(token->length);
    encoded.push_back(token->type);
    encoded.push_back(0);
    previousLine = token->row;
    previousStart = token->column;
  }
  return encoded;
}

std::vector<Highlighter::Token> Highlighter::rowTokens(const KobuDocument* document, uint32_t firstRow,
                                                       uint32_t lastRow) const {
  const UTF8toUTF16Mapping& mapping = *document->utfMappings;
  // Only the bounds 0 to UINT32_MAX count as the whole document; any other bounds run the
  // row-limited walk.
  const bool whole = firstRow == 0 && lastRow == UINT32_MAX;

  std::vector<NodeInfo> candidates;
  // By parent: a broken text may give one node thousands of bodies.
  std::unordered_map<const void*, bool> valueNamed;
  const auto capture = [&](TSNode node, const std::string& name, TSNode parent) {
    bool names = false;
    // A body is coloured as a variable only when its environment's type has references; otherwise
    // the capture is dropped.
    if (name == "body") {
      const auto [known, fresh] = valueNamed.try_emplace(parent.id);
      if (fresh) known->second = namesValue(workspace.dialect(), document->source, parent);
      names = known->second;
    }
    const std::string type = name != "body" ? name : names ? "variable" : "";
    if (type.empty()) return true;
    TSPoint end = ts_node_end_point(node);
    // A node at the end of a line, as a title, stops before its CR LF.
    end.column = std::min(end.column, document->lineLength(end.row));
    candidates.push_back(NodeInfo{ts_node_start_point(node), end, type});
    return true;
  };
  const TSNode root = ts_tree_root_node(document->tree.get());
  if (whole) {
    kobuQuery(kobuHighlightQuery).forEach(root, capture);
  } else {
    // The walk runs from the start of the first row to the start of the row after the last one;
    // e.g. rows 4 to 6 give (4,0) to (7,0).
    const TSPoint end = lastRow == UINT32_MAX ? TSPoint{UINT32_MAX, UINT32_MAX} : TSPoint{lastRow + 1, 0};
    kobuQuery(kobuHighlightQuery).forEach(root, TSPoint{firstRow, 0}, end, capture);
  }
  for (const std::unique_ptr<MetaContext>& context : document->metaBlocks) {
    // A block's last document row is its line offset plus its tree's last row.
    const uint32_t lastMetaRow = context->lineOffset + ts_node_end_point(ts_tree_root_node(context->tree.get())).row;
    // Blocks entirely outside the rows are skipped; a block that overlaps them is captured whole
    // and trimmed later with the other pieces.
    if (lastMetaRow < firstRow || context->lineOffset > lastRow) continue;
    addCaptures(query(yamlHighlightQuery), context->tree.get(), context->lineOffset, candidates);
  }
  // The partition point needs commentLines sorted by line number.
  const auto firstComment =
      std::partition_point(document->commentLines.begin(), document->commentLines.end(),
                           [&](const std::unique_ptr<CommentLine>& line) { return line->lineNumber < firstRow; });
  for (auto line = firstComment; line != document->commentLines.end() && (*line)->lineNumber <= lastRow; ++line) {
    candidates.push_back(
        NodeInfo{TSPoint{(*line)->lineNumber, 0}, TSPoint{(*line)->lineNumber, (*line)->lineLength}, "comment"});
  }

  // The first candidate for a start position wins: Kobu captures over YAML
  // ones, these over comment lines, and within a query the earlier pattern.
  // Sorted by start and then by their order, the candidates of one start
  // stand together with the winner first: a sort of a vector rather than a
  // set of a million nodes, whose cache misses grow faster than the document.
  std::vector<std::pair<uint64_t, uint32_t>> byStart(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (i % 1024 == 1023) Cancellation::checkpoint();
    const TSPoint start = mapping.utf8ToUtf16(candidates[i].startPoint.row, candidates[i].startPoint.column);
    // The key packs the UTF-16 row into the upper 32 bits and the column into the lower ones, so
    // one integer compare orders by row, then column; the index breaks ties in candidate order.
    byStart[i] = {(uint64_t{start.row} << 32) | start.column, static_cast<uint32_t>(i)};
  }
  std::sort(byStart.begin(), byStart.end());
  std::vector<uint32_t> winners;
  for (size_t i = 0; i < byStart.size(); ++i) {
    if (i == 0 || byStart[i].first != byStart[i - 1].first) winners.push_back(byStart[i].second);
  }
  // Sorted back into candidate order, so pieces with equal starts keep that order through the
  // stable sort below.
  std::sort(winners.begin(), winners.end());
  Cancellation::checkpoint();
  std::vector<NodeInfo> pieces;
  // Splitting works on UTF-8 points before conversion, since line lengths are in bytes.
  for (const uint32_t winner : winners) splitByLine(candidates[winner], *document, pieces);
  // A node that reaches into the rows from outside gives only its pieces in them.
  std::erase_if(pieces,
                [&](const NodeInfo& piece) { return piece.startPoint.row < firstRow || piece.startPoint.row > lastRow; });
  std::stable_sort(pieces.begin(), pieces.end(), [](const NodeInfo& a, const NodeInfo& b) {
    return a.startPoint.row != b.startPoint.row ? a.startPoint.row < b.startPoint.row
                                                : a.startPoint.column < b.startPoint.column;
  });

  std::vector<Token> tokens;
  tokens.reserve(pieces.size());
  for (const NodeInfo& piece : pieces) {
    // Each piece lies on one line, so its length is the difference of its UTF-16 columns.
    const TSPoint start = mapping.utf8ToUtf16(piece.startPoint.row, piece.startPoint.column);
    const TSPoint end = mapping.utf8ToUtf16(piece.endPoint.row, piece.endPoint.column);
    const auto type = tokenTypeIndex.find(piece.nodeType);
    tokens.push_back(Token{start.row, start.column, end.column - start.column,
                           type == tokenTypeIndex.end() ? 0 : static_cast<uint32_t>(type->second)});
  }
  return tokens;
}
