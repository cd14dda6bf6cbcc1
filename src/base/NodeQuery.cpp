/*
 * Passes the query text through utils::compileQuery, then turns it into (node type, capture name)
 * pairs with a small hand parser. It then maps every grammar symbol to the index of the first
 * pattern naming its type. Lookups by symbol are array reads, and nodes whose symbol lies past the
 * grammar's count fall back to comparing type names. first stops the range walk at its first
 * visit.
 */
#include "base/NodeQuery.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "base/utils.h"

extern "C" const TSLanguage* tree_sitter_kobu();

namespace {

// These are the characters allowed in a type or capture name, so "(document_part) @part.name"
// reads as two names.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

}  // namespace

NodeQuery::NodeQuery(const std::string& queryName, const std::string& source) {
  utils::compileQuery(tree_sitter_kobu(), queryName, source);
  const auto fail = [&] { throw std::invalid_argument("Not a query of single-node patterns: " + source); };
  std::size_t at = 0;
  const auto skipBlank = [&] {
    while (at < source.size()) {
      if (std::isspace(static_cast<unsigned char>(source[at]))) {
        ++at;
      } else if (source[at] == ';') {
        while (at < source.size() && source[at] != '\n') ++at;
      } else {
        break;
      }
    }
  };
  const auto name = [&] {
    const std::size_t start = at;
    while (at < source.size() && isNameChar(source[at])) ++at;
    if (at == start) fail();
    return source.substr(start, at - start);
  };
  // Each pattern must be exactly "(type) @capture". Blanks and comments may sit between the tokens
  // except right after "@", so "(a (b)) @c" and "(a) @ c" both end in fail().
  for (skipBlank(); at < source.size(); skipBlank()) {
    if (source[at] != '(') fail();
    ++at;
    skipBlank();
    std::string type = name();
    skipBlank();
    if (at >= source.size() || source[at] != ')') fail();
    ++at;
    skipBlank();
    if (at >= source.size() || source[at] != '@') fail();
    ++at;
    patterns.emplace_back(std::move(type), name());
  }
  const TSLanguage* language = tree_sitter_kobu();
  patternOfSymbol.assign(ts_language_symbol_count(language), -1);
  for (TSSymbol symbol = 0; symbol < patternOfSymbol.size(); ++symbol) {
    const char* symbolName = ts_language_symbol_name(language, symbol);
    // When several patterns share a type, the break keeps the earliest, so the later ones never
    // capture.
    for (size_t pattern = 0; pattern < patterns.size() && symbolName != nullptr; ++pattern) {
      if (patterns[pattern].first == symbolName) {
        patternOfSymbol[symbol] = static_cast<int>(pattern);
        break;
      }
    }
  }
}

const std::string* NodeQuery::captureFor(TSNode node) const {
  const TSSymbol symbol = ts_node_symbol(node);
  if (symbol < patternOfSymbol.size()) {
    const int pattern = patternOfSymbol[symbol];
    return pattern < 0 ? nullptr : &patterns[pattern].second;
  }
  // The runtime's own symbols, such as ERROR, lie past the grammar's.
  const std::string_view type = ts_node_type(node);
  for (const auto& [patternType, capture] : patterns) {
    if (patternType == type) return &capture;
  }
  return nullptr;
}

std::optional<TSNode> NodeQuery::first(TSNode root, TSPoint start, TSPoint end) const {
  std::optional<TSNode> found;
  // Returning false ends the walk after the first matching node, so found stays empty when no node
  // lies in the range.
  forEach(root, start, end, [&](TSNode node, const std::string&, TSNode) {
    found = node;
    return false;
  });
  return found;
}

bool NodeQuery::intersects(TSNode node, const std::pair<TSPoint, TSPoint>& range) {
  // A node intersects when the range starts before the node ends and the node starts before the
  // range ends, both tested with utils::pointBefore.
  return utils::pointBefore(range.first, ts_node_end_point(node)) &&
         utils::pointBefore(ts_node_start_point(node), range.second);
}

bool NodeQuery::gotoFirstChildReaching(TSTreeCursor& cursor, TSPoint point) {
  // The runtime gives up, -1, when a hidden child reaching the point holds no
  // visible node that does; the children then are stepped through in turn.
  return ts_tree_cursor_goto_first_child_for_point(&cursor, point) >= 0 || ts_tree_cursor_goto_first_child(&cursor);
}
