#include "document/KobuDocument.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/utils.h"
#include "document/Parser.h"

namespace {

// The whole file as bytes, line ends untouched; nothing when it is not a
// regular file once links are followed (a folder; a pipe or device such as
// /dev/stdin, which would block or never end) or cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  char chunk[1 << 16];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) text.append(chunk, file.gcount());
  if (file.bad()) return std::nullopt;
  return text;
}

}  // namespace

KobuDocument::KobuDocument(std::filesystem::path documentPath)
    : utfMappings(std::make_unique<UTF8toUTF16Mapping>()), documentPath(std::move(documentPath)) {
  updateSource();
}

KobuDocument::~KobuDocument() { deleteCommentsAndMetas(); }

void KobuDocument::updateSource() {
  std::optional<std::string> text = readFile(documentPath);
  if (!text) {
    std::cerr << "Could not open file: " << std::quoted(documentPath.string()) << std::endl;
    // Features always read the tree, so the document still gets one.
    text.emplace();
  }
  updateSource(*text);
}

void KobuDocument::updateSource(std::string& text) {
  // A document handed its own text keeps it rather than clearing it.
  if (&text != &source) {
    source = std::move(text);
    text.clear();
  }
  deleteCommentsAndMetas();
  tree = Parser::getInstance()->parseKobu(source);
  metaBlocks = Parser::getInstance()->parseMetas(tree.get(), source);
  utfMappings->buildMappings(source);
  updateComments();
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

MetaContext* KobuDocument::getMetaContextByLine(unsigned int row) const {
  for (const std::unique_ptr<MetaContext>& context : metaBlocks) {
    const uint64_t lastRow =
        uint64_t{context->lineOffset} + ts_node_end_point(ts_tree_root_node(context->tree.get())).row;
    if (context->lineOffset <= row && row <= lastRow) return context.get();
  }
  return nullptr;
}
