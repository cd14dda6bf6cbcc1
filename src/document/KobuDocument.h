#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/NodeQuery.h"
#include "base/Protocol.h"
#include "base/TSHandles.h"
#include "document/CommentLine.h"
#include "document/MetaContext.h"
#include "document/TextChange.h"
#include "document/UTF8toUTF16Mapping.h"

class Parser;

// One Kobu file in memory: its text, the position mapping, and its syntax:
// the tree, the meta contexts and the comment lines. Every change of text
// brings them up to date at once, so nodes and pointers taken from a document
// are valid only until its next update. The syntax may be dropped while
// nothing reads it and parsed again from the text when something does.
class KobuDocument {
 public:
  // Parses the text with the parser.
  KobuDocument(std::filesystem::path documentPath, std::string text, Parser& parser);
  ~KobuDocument();

  KobuDocument(const KobuDocument&) = delete;
  KobuDocument& operator=(const KobuDocument&) = delete;

  // Takes the text (leaving the argument empty) and rebuilds everything from
  // it; a text too broken to parse within its budget leaves the document as
  // it was (empty when it had no text yet), marked as stopped.
  void updateSource(std::string& text, Parser& parser);
  // Applies the edits in order, each range in rows and UTF-16 columns of the
  // text as the edits before it left it, and brings the syntax up to date by
  // parsing again from the edited tree: only what lies where the text or its
  // syntax changed is rebuilt. A range outside the text (a row past the last,
  // a column past its line's end or inside a character, an end before its
  // start) throws std::out_of_range, and a text too long to parse
  // std::length_error; the document is then as it was.
  void applyEdits(const std::vector<TextEdit>& edits, Parser& parser);
  // Whether the last text given was too broken to parse.
  bool parseStopped() const { return stoppedParse; }

  // Names the state of the text and its syntax: every update that changes
  // them gives a new version, never one another document had.
  uint64_t version() const { return currentVersion; }
  // What changed from the version to now: nothing when it is the current
  // one, everything when it is too old or another document's, or when the
  // text was replaced whole, its parse stopped, or its syntax parsed again
  // after being dropped.
  TextChange changesSince(uint64_t version) const;
  // The row and byte column of a byte of the text; past its end, of its end.
  TSPoint pointOf(uint32_t byte) const;
  // The bytes of the row's content, without its line break (LF or CR LF);
  // 0 past the last row.
  uint32_t lineLength(uint32_t row) const;
  // The row's content, without its line break; empty past the last row.
  std::string_view lineText(uint32_t row) const;
  // The number of rows, and the byte where one starts.
  uint32_t rowCount() const { return static_cast<uint32_t>(lineStarts.size()); }
  uint32_t lineStart(uint32_t row) const { return lineStarts.at(row); }

  // The nodes of the syntax that a span of change reaches, ends included,
  // one after another: top-level nodes (includes and document parts), or the
  // blocks of one part's body when the change lies among them. They are what
  // is read again of the syntax after the change. Before `from`, text and
  // syntax are as they were; from `until` on, they are the old ones moved by
  // the change's rows, columns kept. What starts before `from` and ends after
  // it (the part around such blocks) holds the change: its end moves by the
  // change's rows.
  struct Reach {
    // Where the first node starts, or the change when that is earlier.
    TSPoint from{0, 0};
    // Where the first node after them starts, on a row after the change's;
    // none when they reach the end of the text.
    std::optional<TSPoint> until;
    std::vector<TSNode> nodes;
  };
  // The change must be a span of the syntax's text.
  Reach reachOf(const TextChange& change) const;

  bool hasSyntax() const { return tree != nullptr; }
  // Parses the text again when the syntax was dropped.
  void parse(Parser& parser);
  void dropSyntax();

  void deleteCommentsAndMetas();
  // Appends the comment lines of source; the caller clears the old ones first.
  void updateComments();

  // The text getters return copies. A start offset past the end of source
  // throws std::out_of_range; an end past it is cut to the text.
  std::string substr(unsigned int start, unsigned int end) const;
  std::string getNodeText(TSNode node) const;
  // The text of a node of the context's YAML tree, read from source.
  std::string getMetaNodeText(const MetaContext* context, TSNode node) const;

  // The text of the node's first child of the type, named or anonymous; ""
  // when there is none.
  std::string childText(TSNode node, const char* typeName) const;

  // The first node of the query at the one byte under the position: a
  // cursor just past a node is not on it.
  std::optional<TSNode> nodeAt(const NodeQuery& query, const Position& position) const;
  // The node's range in document rows and UTF-16 columns; a node of a meta
  // block's tree is moved down by the block's lineOffset.
  Range rangeOf(TSNode node, uint32_t rowOffset = 0) const;

  // Whether the text ends its lines with CR alone: it holds a CR and no LF,
  // so that it reads as one line.
  bool hasCrOnlyLineEnds() const;

  // Null only while the syntax is dropped.
  TSTreePtr tree;
  std::vector<std::unique_ptr<MetaContext>> metaBlocks;
  std::vector<std::unique_ptr<CommentLine>> commentLines;
  std::unique_ptr<UTF8toUTF16Mapping> utfMappings;
  std::filesystem::path documentPath;
  std::string source;

 private:
  // One edit in bytes and byte points of the text it applies to.
  struct ByteEdit {
    uint32_t start;
    uint32_t oldEnd;
    TSPoint startPoint;
    TSPoint oldEndPoint;
    const std::string* text;
  };

  // The edit's range in the text whose rows start at lineStarts; throws
  // std::out_of_range when it lies outside.
  ByteEdit locate(const std::string& text, const std::vector<uint32_t>& starts, const TextEdit& edit) const;
  static void replaceText(std::string& text, std::vector<uint32_t>& starts, const ByteEdit& edit);
  void replaceCommentLines(uint32_t firstRow, uint32_t oldLastRow, uint32_t newLastRow);
  // Keeps the meta contexts that the edit cannot change, moved to where the
  // edit leaves them, and drops the others, widening the changed bytes from
  // low to high over where they lay.
  void moveMetas(const ByteEdit& edit, int64_t delta, int64_t rowDelta, uint32_t& low, uint32_t& high);
  void findLineStarts();
  void record(const TextChange& change);

  // The byte where each row starts.
  std::vector<uint32_t> lineStarts;
  bool stoppedParse = false;
  // The writer's text while it is too broken to parse: edits apply to it,
  // and each edited text is tried again whole.
  std::string stoppedText;
  uint64_t currentVersion = 0;
  // The last few changes, each with the version it started from.
  std::deque<std::pair<uint64_t, TextChange>> history;
};
