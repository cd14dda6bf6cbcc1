#include "components/Highlighter.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "base/Cancellation.h"
#include "base/utils.h"
#include "document/KobuDocument.h"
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
  for (uint32_t matched = 1; ts_query_cursor_next_match(cursor.get(), &match); ++matched) {
    if (matched % 1024 == 0) Cancellation::checkpoint();
    for (uint16_t i = 0; i < match.capture_count; ++i) {
      uint32_t length = 0;
      const char* name = ts_query_capture_name_for_id(query, match.captures[i].index, &length);
      TSPoint start = ts_node_start_point(match.captures[i].node);
      TSPoint end = ts_node_end_point(match.captures[i].node);
      start.row += rowOffset;
      end.row += rowOffset;
      nodes.push_back(NodeInfo{start, end, std::string(name, length)});
    }
  }
}

// Byte length of each line's content, without its line break.
std::vector<uint32_t> lineLengths(const std::string& source) {
  std::vector<uint32_t> lengths;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = source.find('\n', start);
    std::size_t contentEnd = end == std::string::npos ? source.size() : end;
    if (contentEnd > start && source[contentEnd - 1] == '\r') --contentEnd;
    lengths.push_back(static_cast<uint32_t>(contentEnd - start));
    if (end == std::string::npos) return lengths;
    start = end + 1;
  }
}

// The protocol's tokens lie on one line each, so a node over several lines
// becomes one token per line it covers, each cut at the end of that line's
// content (before its CR LF); empty pieces are left out.
void splitByLine(const NodeInfo& node, const std::vector<uint32_t>& lengths, std::vector<NodeInfo>& out) {
  if (node.startPoint.row == node.endPoint.row) {
    out.push_back(node);
    return;
  }
  for (uint32_t row = node.startPoint.row; row <= node.endPoint.row; ++row) {
    const uint32_t lineEnd = row < lengths.size() ? lengths[row] : 0;
    const uint32_t start = row == node.startPoint.row ? node.startPoint.column : 0;
    const uint32_t end = row == node.endPoint.row ? std::min(node.endPoint.column, lineEnd) : lineEnd;
    if (end > start) out.push_back(NodeInfo{TSPoint{row, start}, TSPoint{row, end}, node.nodeType});
  }
}

// Whether the body of the inner environment names a value: the dialect gives
// its type references, whatever the type's name.
bool namesValue(const DialectManager& dialect, const std::string& source, TSNode environment) {
  const uint32_t count = ts_node_named_child_count(environment);
  for (uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_named_child(environment, i);
    const std::string_view type = ts_node_type(child);
    if (type != "short_inner_environment_type" && type != "verbose_inner_environment_type") continue;
    const uint32_t start = ts_node_start_byte(child);
    const std::string name = source.substr(start, ts_node_end_byte(child) - start);
    return !dialect.getPossibleReferencesByTypeName(name).empty();
  }
  return false;
}

}  // namespace

Highlighter::Highlighter(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Highlighter::getQueryStringByName() const { return queryStringsByName; }

void Highlighter::setTokenTypes(std::vector<std::string> types) {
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
  return tokensOfRows(document, 0, UINT32_MAX);
}

std::vector<uint32_t> Highlighter::semanticTokensRange(const TextDocumentIdentifier& identifier, const Range& range) {
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  if (document == nullptr || range.end.line < range.start.line) return {};
  return tokensOfRows(document, range.start.line, range.end.line);
}

std::vector<uint32_t> Highlighter::tokensOfRows(const KobuDocument* document, uint32_t firstRow,
                                                uint32_t lastRow) const {
  std::vector<uint32_t> encoded;
  const UTF8toUTF16Mapping& mapping = *document->utfMappings;
  const bool whole = firstRow == 0 && lastRow == UINT32_MAX;

  const std::vector<uint32_t> lengths = lineLengths(document->source);
  std::vector<NodeInfo> candidates;
  const auto capture = [&](TSNode node, const std::string& name, TSNode parent) {
    const std::string type = name != "body" ? name
                             : namesValue(workspace.dialect(), document->source, parent) ? "variable"
                                                                                           : "";
    if (type.empty()) return true;
    TSPoint end = ts_node_end_point(node);
    // A node at the end of a line, as a title, stops before its CR LF.
    if (end.row < lengths.size()) end.column = std::min(end.column, lengths[end.row]);
    candidates.push_back(NodeInfo{ts_node_start_point(node), end, type});
    return true;
  };
  const TSNode root = ts_tree_root_node(document->tree.get());
  if (whole) {
    kobuQuery(kobuHighlightQuery).forEach(root, capture);
  } else {
    kobuQuery(kobuHighlightQuery).forEach(root, TSPoint{firstRow, 0}, TSPoint{lastRow + 1, 0}, capture);
  }
  for (const std::unique_ptr<MetaContext>& context : document->metaBlocks) {
    const uint32_t lastMetaRow = context->lineOffset + ts_node_end_point(ts_tree_root_node(context->tree.get())).row;
    if (lastMetaRow < firstRow || context->lineOffset > lastRow) continue;
    addCaptures(query(yamlHighlightQuery), context->tree.get(), context->lineOffset, candidates);
  }
  for (const std::unique_ptr<CommentLine>& line : document->commentLines) {
    if (line->lineNumber < firstRow || line->lineNumber > lastRow) continue;
    candidates.push_back(
        NodeInfo{TSPoint{line->lineNumber, 0}, TSPoint{line->lineNumber, line->lineLength}, "comment"});
  }

  // The first candidate for a start position wins: Kobu captures over YAML
  // ones, these over comment lines, and within a query the earlier pattern.
  std::set<std::pair<uint32_t, uint32_t>> seen;
  std::vector<NodeInfo> tokens;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (i % 1024 == 1023) Cancellation::checkpoint();
    const NodeInfo& candidate = candidates[i];
    const TSPoint start = mapping.utf8ToUtf16(candidate.startPoint.row, candidate.startPoint.column);
    if (!seen.emplace(start.row, start.column).second) continue;
    splitByLine(candidate, lengths, tokens);
  }
  // A node that reaches into the rows from outside gives only its pieces in them.
  std::erase_if(tokens,
                [&](const NodeInfo& token) { return token.startPoint.row < firstRow || token.startPoint.row > lastRow; });
  std::stable_sort(tokens.begin(), tokens.end(), [](const NodeInfo& a, const NodeInfo& b) {
    return a.startPoint.row != b.startPoint.row ? a.startPoint.row < b.startPoint.row
                                                : a.startPoint.column < b.startPoint.column;
  });

  uint32_t previousLine = 0;
  uint32_t previousStart = 0;
  encoded.reserve(tokens.size() * 5);
  for (const NodeInfo& token : tokens) {
    const TSPoint start = mapping.utf8ToUtf16(token.startPoint.row, token.startPoint.column);
    const TSPoint end = mapping.utf8ToUtf16(token.endPoint.row, token.endPoint.column);
    const auto type = tokenTypeIndex.find(token.nodeType);
    encoded.push_back(start.row - previousLine);
    encoded.push_back(start.row == previousLine ? start.column - previousStart : start.column);
    encoded.push_back(end.column - start.column);
    encoded.push_back(type == tokenTypeIndex.end() ? 0 : static_cast<uint32_t>(type->second));
    encoded.push_back(0);
    previousLine = start.row;
    previousStart = start.column;
  }
  return encoded;
}
