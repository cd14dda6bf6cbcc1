#include "document/KobuDocument.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/Cancellation.h"
#include "base/utils.h"
#include "document/Parser.h"

namespace {

// The children of a node that the bytes from start to end reach, ends
// included, with any on the rows up to lastRow; and the first child after
// them, which starts on a later row.
struct Children {
  std::vector<TSNode> nodes;
  std::optional<TSNode> after;
};

Children childrenReached(TSNode parent, uint32_t start, uint32_t end, uint32_t lastRow) {
  Children children;
  TSTreeCursor cursor = ts_tree_cursor_new(parent);
  // The first child that ends at or after the start.
  bool more = start == 0 ? ts_tree_cursor_goto_first_child(&cursor)
                         : ts_tree_cursor_goto_first_child_for_byte(&cursor, start - 1) >= 0;
  // The runtime's jump gives up inside a hidden node whose visible children
  // end before the byte (a part and the blank lines after it); the loop skips
  // such children itself.
  if (!more) more = ts_tree_cursor_goto_first_child(&cursor);
  for (; more; more = ts_tree_cursor_goto_next_sibling(&cursor)) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_end_byte(node) < start) continue;
    if (ts_node_start_byte(node) > end && ts_node_start_point(node).row > lastRow) {
      children.after = node;
      break;
    }
    children.nodes.push_back(node);
  }
  ts_tree_cursor_delete(&cursor);
  return children;
}

// The nodes whose children a change may reach in place of them.
bool holdsBlocks(TSNode node) {
  const std::string_view type(ts_node_type(node));
  return type == "document_part" || type == "document_part_body" || type == "block";
}

// How many levels below the top the syntax around the bytes from low to
// high stands as it stood: the trees before the edits (edited to the new
// text) and after them have, at each level, one node holding the bytes,
// alike in kind and in the text it spans, and their first children after
// the bytes start alike. The runtime's changed ranges do not tell a node
// that kept its text but moved under another parent.
uint8_t steadyDepth(const TSTree* old, const TSTree* now, uint32_t low, uint32_t high, uint32_t lastRow) {
  const auto alike = [](const std::optional<TSNode>& a, const std::optional<TSNode>& b) {
    return a.has_value() == b.has_value() && (!a || ts_node_start_byte(*a) == ts_node_start_byte(*b));
  };
  Children oldChildren = childrenReached(ts_tree_root_node(old), low, high, lastRow);
  Children children = childrenReached(ts_tree_root_node(now), low, high, lastRow);
  uint8_t depth = 0;
  for (; depth < UINT8_MAX; ++depth) {
    if (children.nodes.size() != 1 || oldChildren.nodes.size() != 1) break;
    const TSNode oldNode = oldChildren.nodes.front();
    const TSNode node = children.nodes.front();
    if (!holdsBlocks(node) || ts_node_symbol(oldNode) != ts_node_symbol(node) ||
        ts_node_start_byte(oldNode) != ts_node_start_byte(node) || ts_node_end_byte(oldNode) != ts_node_end_byte(node)) {
      break;
    }
    Children oldInner = childrenReached(oldNode, low, high, lastRow);
    Children inner = childrenReached(node, low, high, lastRow);
    if (!alike(oldInner.after, inner.after)) break;
    oldChildren = std::move(oldInner);
    children = std::move(inner);
  }
  return depth;
}

}  // namespace

KobuDocument::KobuDocument(std::filesystem::path documentPath, std::string text, Parser& parser)
    : utfMappings(std::make_unique<UTF8toUTF16Mapping>()), documentPath(std::move(documentPath)) {
  updateSource(text, parser);
}

KobuDocument::~KobuDocument() = default;

void KobuDocument::record(const TextChange& change) {
  // Documents are loaded on several threads at once.
  static std::atomic<uint64_t> versions{0};
  constexpr size_t kept = 64;
  if (change.whole()) {
    history.clear();
  } else {
    history.emplace_back(currentVersion, change);
    if (history.size() > kept) history.pop_front();
  }
  currentVersion = ++versions;
}

TextChange KobuDocument::changesSince(uint64_t version) const {
  if (version == currentVersion) return TextChange::nothing();
  const auto from = std::find_if(history.begin(), history.end(), [&](const auto& entry) { return entry.first == version; });
  if (from == history.end()) return TextChange::everything();
  TextChange change = from->second;
  for (auto next = std::next(from); next != history.end(); ++next) change = change.then(next->second);
  return change;
}

TSPoint KobuDocument::pointOf(uint32_t byte) const {
  byte = std::min(byte, static_cast<uint32_t>(source.size()));
  const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), byte);
  return TSPoint{static_cast<uint32_t>(after - lineStarts.begin() - 1), byte - *std::prev(after)};
}

void KobuDocument::updateSource(std::string& text, Parser& parser) {
  TSTreePtr parsed;
  try {
    parsed = parser.parseKobu(text);
  } catch (const Parser::OverBudget&) {
    const Cancellation::Shield unstoppable;
    // Features go on answering from the last text that could be parsed.
    stoppedParse = true;
    if (&text != &source) {
      stoppedText = std::move(text);
      text.clear();
    } else {
      stoppedText = source;
    }
    parse(parser);
    record(TextChange::everything());
    return;
  }
  // Until the text and its meta blocks are read, a cancelled request leaves
  // the document as it was; then the document changes, never stopped half-way.
  std::vector<std::unique_ptr<MetaContext>> metas = parser.parseMetas(parsed.get(), text);
  const Cancellation::Shield unstoppable;
  stoppedParse = false;
  stoppedText.clear();
  stoppedText.shrink_to_fit();
  // A document handed its own text keeps it rather than clearing it.
  if (&text != &source) {
    source = std::move(text);
    text.clear();
  }
  dropSyntax();
  metaBlocks = std::move(metas);
  tree = std::move(parsed);
  updateComments();
  utfMappings->buildMappings(source);
  findLineStarts();
  record(TextChange::everything());
}

uint32_t KobuDocument::lineLength(uint32_t row) const {
  if (row >= lineStarts.size()) return 0;
  const bool last = row + 1 == lineStarts.size();
  size_t end = last ? source.size() : lineStarts[row + 1] - 1;
  if (end > lineStarts[row] && source[end - 1] == '\r') --end;
  return static_cast<uint32_t>(end - lineStarts[row]);
}

std::string_view KobuDocument::lineText(uint32_t row) const {
  if (row >= lineStarts.size()) return {};
  return std::string_view(source).substr(lineStarts[row], lineLength(row));
}

KobuDocument::Reach KobuDocument::reachOf(const TextChange& change) const {
  const uint32_t lastRow = pointOf(change.end).row;
  const auto reached = [&](TSNode parent) {
    Reach reach;
    reach.from = pointOf(change.start);
    const Children children = childrenReached(parent, change.start, change.end, lastRow);
    reach.nodes = children.nodes;
    if (children.after) reach.until = ts_node_start_point(*children.after);
    if (!reach.nodes.empty() && utils::pointBefore(ts_node_start_point(reach.nodes.front()), reach.from)) {
      reach.from = ts_node_start_point(reach.nodes.front());
    }
    return reach;
  };
  Reach reach = reached(ts_tree_root_node(tree.get()));
  // A document may be one long part: a change that lies in one part's body
  // reaches the pieces of the body it meets, or the blocks of one piece,
  // when there are pieces or blocks after them and the syntax holding them
  // stands as it stood (the change's depth). What holds them (the part, its
  // body, the piece) then ends where it ended, moved by the change's rows.
  Reach finest = reach;
  for (uint8_t level = 0; level < change.depth && reach.nodes.size() == 1 && holdsBlocks(reach.nodes.front());
       ++level) {
    const TSNode holder = reach.nodes.front();
    Reach inner = reached(holder);
    if (inner.nodes.empty()) break;
    // A part's own children are its heading, meta block and body: only the
    // body's pieces, or blocks, stand for the part.
    const bool pieces = std::string_view(ts_node_type(holder)) != "document_part";
    if (pieces && inner.until && utils::pointBefore(ts_node_start_point(holder), inner.from)) finest = inner;
    reach = std::move(inner);
  }
  return finest;
}

void KobuDocument::findLineStarts() {
  lineStarts.assign(1, 0);
  for (size_t at = source.find('\n'); at != std::string::npos; at = source.find('\n', at + 1)) {
    lineStarts.push_back(static_cast<uint32_t>(at + 1));
  }
}

KobuDocument::ByteEdit KobuDocument::locate(const std::string& text, const std::vector<uint32_t>& starts,
                                            const TextEdit& edit) const {
  const auto place = [&](const Position& position) {
    if (position.line >= starts.size()) {
      throw std::out_of_range("Edit position past the last line: line " + std::to_string(position.line));
    }
    const size_t lineStart = starts[position.line];
    const bool last = position.line + 1 == starts.size();
    size_t lineEnd = last ? text.size() : starts[position.line + 1] - 1;
    if (!last && lineEnd > lineStart && text[lineEnd - 1] == '\r') --lineEnd;
    const std::optional<uint32_t> column =
        utfMappings->byteColumn(std::string_view(text).substr(lineStart, lineEnd - lineStart), position.character);
    if (!column) {
      throw std::out_of_range("Edit position outside line " + std::to_string(position.line) + ": character " +
                              std::to_string(position.character));
    }
    return std::make_pair(static_cast<uint32_t>(lineStart + *column), TSPoint{position.line, *column});
  };
  const auto [start, startPoint] = place(edit.range.start);
  const auto [end, endPoint] = place(edit.range.end);
  if (end < start) throw std::out_of_range("Edit range ends before it starts");
  if (text.size() - (end - start) + edit.new_text.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("Edit makes the text too long to parse");
  }
  return ByteEdit{start, end, startPoint, endPoint, &edit.new_text};
}

void KobuDocument::replaceText(std::string& text, std::vector<uint32_t>& starts, const ByteEdit& edit) {
  const std::string& inserted = *edit.text;
  text.replace(edit.start, edit.oldEnd - edit.start, inserted);
  std::vector<uint32_t> fresh;
  for (size_t at = inserted.find('\n'); at != std::string::npos; at = inserted.find('\n', at + 1)) {
    fresh.push_back(static_cast<uint32_t>(edit.start + at + 1));
  }
  const uint32_t delta = static_cast<uint32_t>(inserted.size()) - (edit.oldEnd - edit.start);
  auto later = starts.erase(starts.begin() + edit.startPoint.row + 1, starts.begin() + edit.oldEndPoint.row + 1);
  later = starts.insert(later, fresh.begin(), fresh.end()) + static_cast<std::ptrdiff_t>(fresh.size());
  // Unsigned arithmetic wraps, so a shrinking edit moves the rows back too.
  for (; later != starts.end(); ++later) *later += delta;
}

void KobuDocument::applyEdits(const std::vector<TextEdit>& edits, Parser& parser) {
  const Cancellation::Shield unstoppable;
  if (stoppedParse) {
    // The edits apply to the writer's text, which could not be parsed, not
    // to the last text that could; the edited text is tried again whole.
    std::string text = stoppedText;
    std::vector<uint32_t> starts(1, 0);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      starts.push_back(static_cast<uint32_t>(at + 1));
    }
    for (const TextEdit& edit : edits) replaceText(text, starts, locate(text, starts, edit));
    // updateSource records the change as whole.
    updateSource(text, parser);
    return;
  }
  // Every range is placed before anything changes; past the first edit, on a
  // scratch copy that the edits before it have changed.
  std::vector<ByteEdit> located;
  {
    std::string scratch;
    std::vector<uint32_t> scratchStarts;
    for (size_t i = 0; i < edits.size(); ++i) {
      located.push_back(i == 0 ? locate(source, lineStarts, edits[i]) : locate(scratch, scratchStarts, edits[i]));
      if (i + 1 == edits.size()) break;
      if (i == 0) {
        scratch = source;
        scratchStarts = lineStarts;
      }
      replaceText(scratch, scratchStarts, located.back());
    }
  }
  if (located.empty()) return;

  // The bytes of the new text that an edit touched, ends included.
  uint32_t low = UINT32_MAX;
  uint32_t high = 0;
  int64_t byteDelta = 0;
  int64_t rowsDelta = 0;
  for (const ByteEdit& edit : located) {
    const uint32_t newLength = static_cast<uint32_t>(edit.text->size());
    const int64_t delta = static_cast<int64_t>(newLength) - (edit.oldEnd - edit.start);
    uint32_t newRows = 0;
    size_t lastBreak = std::string::npos;
    for (size_t at = edit.text->find('\n'); at != std::string::npos; at = edit.text->find('\n', at + 1)) {
      ++newRows;
      lastBreak = at;
    }
    const TSPoint newEndPoint{edit.startPoint.row + newRows, lastBreak == std::string::npos
                                                                 ? edit.startPoint.column + newLength
                                                                 : static_cast<uint32_t>(newLength - lastBreak - 1)};
    const int64_t rowDelta = static_cast<int64_t>(newEndPoint.row) - edit.oldEndPoint.row;
    byteDelta += delta;
    rowsDelta += rowDelta;
    if (low <= high) {
      if (low > edit.oldEnd) low = static_cast<uint32_t>(low + delta);
      else if (low > edit.start) low = edit.start;
      if (high >= edit.oldEnd) high = static_cast<uint32_t>(high + delta);
      else if (high > edit.start) high = edit.start + newLength;
    }
    low = std::min(low, edit.start);
    high = std::max(high, edit.start + newLength);

    replaceText(source, lineStarts, edit);
    utfMappings->replaceLines(source, lineStarts[edit.startPoint.row], edit.startPoint.row, edit.oldEndPoint.row,
                              newEndPoint.row);
    if (!hasSyntax()) continue;
    const TSInputEdit input{edit.start,          edit.oldEnd,      edit.start + newLength,
                            edit.startPoint,     edit.oldEndPoint, newEndPoint};
    ts_tree_edit(tree.get(), &input);
    replaceCommentLines(edit.startPoint.row, edit.oldEndPoint.row, newEndPoint.row);
    moveMetas(edit, delta, rowDelta, low, high);
  }
  if (!hasSyntax()) {
    record(TextChange::everything());
    return;
  }

  TSTreePtr reparsed;
  try {
    reparsed = parser.reparseKobu(source, tree.get());
  } catch (const Parser::OverBudget&) {
    // The text before the edits is gone: the document answers as an empty
    // one until an edit makes the writer's text parse again.
    stoppedText = std::move(source);
    source.clear();
    dropSyntax();
    parse(parser);
    utfMappings->buildMappings(source);
    findLineStarts();
    stoppedParse = true;
    record(TextChange::everything());
    return;
  }
  uint32_t count = 0;
  TSRange* changed = ts_tree_get_changed_ranges(tree.get(), reparsed.get(), &count);
  for (uint32_t i = 0; i < count; ++i) {
    low = std::min(low, changed[i].start_byte);
    high = std::max(high, changed[i].end_byte);
  }
  std::free(changed);
  const TSTreePtr old = std::move(tree);
  tree = std::move(reparsed);

  // A block that the changed bytes meet, at its heading or in its text, is
  // read again; they then cover it whole, which may reach further blocks.
  const auto meets = [&](const MetaContext& meta) { return meta.headByte <= high && meta.endByte >= low; };
  for (bool grown = true; grown;) {
    grown = false;
    for (const auto& meta : metaBlocks) {
      if (!meets(*meta) || (meta->headByte >= low && meta->endByte <= high)) continue;
      low = std::min(low, meta->headByte);
      high = std::max(high, meta->endByte);
      grown = true;
    }
  }
  std::vector<std::unique_ptr<MetaContext>> fresh = parser.parseMetasAround(tree.get(), source, low, high);
  std::vector<std::unique_ptr<MetaContext>> merged;
  merged.reserve(metaBlocks.size() + fresh.size());
  auto next = fresh.begin();
  for (auto& meta : metaBlocks) {
    if (meets(*meta)) continue;
    while (next != fresh.end() && (*next)->byteOffset < meta->byteOffset) merged.push_back(std::move(*next++));
    if (next != fresh.end() && (*next)->byteOffset == meta->byteOffset) continue;
    merged.push_back(std::move(meta));
  }
  while (next != fresh.end()) merged.push_back(std::move(*next++));
  metaBlocks = std::move(merged);
  record(TextChange::span(low, high, byteDelta, rowsDelta, steadyDepth(old.get(), tree.get(), low, high, pointOf(high).row)));
}

void KobuDocument::moveMetas(const ByteEdit& edit, int64_t delta, int64_t rowDelta, uint32_t& low,
                             uint32_t& high) {
  const auto moved = [&](uint32_t byte) { return static_cast<uint32_t>(byte + delta); };
  std::erase_if(metaBlocks, [&](const std::unique_ptr<MetaContext>& meta) {
    if (meta->endByte < edit.start) return false;
    if (meta->headByte > edit.oldEnd) {
      meta->byteOffset = moved(meta->byteOffset);
      meta->endByte = moved(meta->endByte);
      meta->headByte = moved(meta->headByte);
      meta->lineOffset = static_cast<uint32_t>(meta->lineOffset + rowDelta);
      return false;
    }
    // The block that replaces it lies where it lay, as the edit left it.
    low = std::min(low, meta->headByte);
    high = std::max(high, meta->endByte >= edit.oldEnd ? moved(meta->endByte) : edit.start);
    return true;
  });
}

void KobuDocument::replaceCommentLines(uint32_t firstRow, uint32_t oldLastRow, uint32_t newLastRow) {
  const auto byRow = [](const std::unique_ptr<CommentLine>& line, uint32_t row) { return line->lineNumber < row; };
  const auto first = std::lower_bound(commentLines.begin(), commentLines.end(), firstRow, byRow);
  const auto last = std::lower_bound(first, commentLines.end(), oldLastRow + 1, byRow);
  for (auto later = last; later != commentLines.end(); ++later) {
    (*later)->lineNumber = (*later)->lineNumber - oldLastRow + newLastRow;
  }
  std::vector<std::unique_ptr<CommentLine>> fresh;
  for (uint32_t row = firstRow; row <= newLastRow && row < lineStarts.size(); ++row) {
    const size_t lineStart = lineStarts[row];
    if (lineStart >= source.size() || source[lineStart] != '%') continue;
    const size_t lineEnd = row + 1 < lineStarts.size() ? lineStarts[row + 1] - 1 : source.size();
    fresh.push_back(std::make_unique<CommentLine>(row, static_cast<uint32_t>(lineEnd - lineStart)));
  }
  const auto at = commentLines.erase(first, last);
  commentLines.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

void KobuDocument::parse(Parser& parser) {
  if (hasSyntax()) return;
  TSTreePtr parsed = parser.parseKobu(source);
  metaBlocks = parser.parseMetas(parsed.get(), source);
  tree = std::move(parsed);
  updateComments();
  record(TextChange::everything());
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
