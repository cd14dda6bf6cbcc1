#include "base/NodeQuery.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "base/utils.h"

extern "C" const TSLanguage* tree_sitter_kobu();

namespace {

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

bool before(TSPoint a, TSPoint b) { return a.row < b.row || (a.row == b.row && a.column < b.column); }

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
}

const std::string* NodeQuery::captureFor(const char* type) const {
  for (const auto& [patternType, capture] : patterns) {
    if (std::strcmp(patternType.c_str(), type) == 0) return &capture;
  }
  return nullptr;
}

std::optional<TSNode> NodeQuery::first(TSNode root, TSPoint start, TSPoint end) const {
  std::optional<TSNode> found;
  forEach(root, start, end, [&](TSNode node, const std::string&, TSNode) {
    found = node;
    return false;
  });
  return found;
}

bool NodeQuery::intersects(TSNode node, const std::pair<TSPoint, TSPoint>& range) {
  return before(range.first, ts_node_end_point(node)) && before(ts_node_start_point(node), range.second);
}
