#include "document/KobuDocument.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "base/utils.h"
#include "document/Parser.h"

KobuDocument::KobuDocument(std::filesystem::path documentPath, std::string text, Parser& parser)
    : utfMappings(std::make_unique<UTF8toUTF16Mapping>()), documentPath(std::move(documentPath)) {
  updateSource(text, parser);
}

KobuDocument::~KobuDocument() = default;

void KobuDocument::updateSource(std::string& text, Parser& parser) {
  // A document handed its own text keeps it rather than clearing it.
  if (&text != &source) {
    source = std::move(text);
    text.clear();
  }
  dropSyntax();
  parse(parser);
  utfMappings->buildMappings(source);
}

void KobuDocument::parse(Parser& parser) {
  if (hasSyntax()) return;
  TSTreePtr parsed = parser.parseKobu(source);
  metaBlocks = parser.parseMetas(parsed.get(), source);
  tree = std::move(parsed);
  updateComments();
}

void KobuDocument::dropSyntax() {
  deleteCommentsAndMetas();
  tree.reset();
}

void KobuDocument::deleteCommentsAndMetas() {
  metaBlocks.clear();
  commentLines.clear();
}

void KobuDocument::updateComments() {
  size_t lineStart = 0;
  uint32_t row = 0;
  while (lineStart < source.size()) {
    size_t lineEnd = source.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = source.size();
    if (source[lineStart] == '%') {
      commentLines.push_back(std::make_unique<CommentLine>(row, static_cast<uint32_t>(lineEnd - lineStart)));
    }
    lineStart = lineEnd + 1;
    ++row;
  }
}

std::string KobuDocument::substr(unsigned int start, unsigned int end) const {
  if (start > source.size()) throw std::out_of_range("Text offset past the end of the document");
  if (end <= start) return {};
  return source.substr(start, end - start);
}

std::string KobuDocument::getNodeText(TSNode node) const {
  if (ts_node_is_null(node)) return {};
  return substr(ts_node_start_byte(node), ts_node_end_byte(node));
}

std::string KobuDocument::getMetaNodeText(const MetaContext* context, TSNode node) const {
  if (context == nullptr) throw std::invalid_argument("getMetaNodeText needs a meta context");
  if (ts_node_is_null(node)) return {};
  const size_t start = static_cast<size_t>(context->byteOffset) + ts_node_start_byte(node);
  if (start > source.size()) throw std::out_of_range("Text offset past the end of the document");
  return source.substr(start, ts_node_end_byte(node) - ts_node_start_byte(node));
}

std::string KobuDocument::childText(TSNode node, const char* typeName) const {
  const std::optional<TSNode> child = utils::getChild(node, typeName);
  return child ? getNodeText(*child) : std::string();
}

std::optional<TSNode> KobuDocument::nodeAt(const NodeQuery& query, const Position& position) const {
  const TSPoint point = utfMappings->utf16ToUtf8(position.line, position.character);
  return query.first(ts_tree_root_node(tree.get()), point, TSPoint{point.row, point.column + 1});
}

Range KobuDocument::rangeOf(TSNode node, uint32_t rowOffset) const {
  const TSPoint start = ts_node_start_point(node);
  const TSPoint end = ts_node_end_point(node);
  Range range(Position(start.row + rowOffset, start.column), Position(end.row + rowOffset, end.column));
  utfMappings->utf8ToUtf16(range);
  return range;
}

bool KobuDocument::hasCrOnlyLineEnds() const {
  return source.find('\r') != std::string::npos && source.find('\n') == std::string::npos;
}
