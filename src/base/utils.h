#pragma once

#include <tree_sitter/api.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/TSHandles.h"

namespace utils {

// Decodes every "%XX" escape into its byte; a "%" with fewer than two
// characters after it is kept. Throws std::invalid_argument when the two
// characters after a "%" are not both hexadecimal digits.
std::string percentDecode(const std::string& text);

// The path without "." or ".." components, repeated separators or a trailing
// separator.
std::filesystem::path normalizedPath(const std::filesystem::path& path);

// The file path a URI names: percent-decoded and normalized, case kept; the
// host "localhost" names this machine as an empty host does. Throws
// std::invalid_argument for anything that does not start with "file://", and
// for a path holding a NUL byte, which no file name can hold.
std::filesystem::path uriToPath(const std::string& uri);

// The document key of a file URI: the text of the path it names, so that
// every spelling of one path finds one document. Throws like uriToPath.
std::string uriToPathString(const std::string& uri);

// The document key of a path: the text of the normalized path, the same key
// that uriToPathString gives for the path's URI.
std::string pathKey(const std::filesystem::path& path);

// A file URI whose path is percent-encoded, so that uriToPathString gives the
// path's key back whatever bytes the path holds.
std::string pathToUri(const std::filesystem::path& path);

bool endsWith(const std::string& text, const std::string& suffix);

// Compiles a query of the language. Throws std::runtime_error naming the query,
// the kind of error and its offset when the text does not compile.
TSQueryPtr compileQuery(const TSLanguage* language, const std::string& name, const std::string& text);

// Whether the point comes before the other in the text.
inline bool pointBefore(TSPoint a, TSPoint b) { return a.row < b.row || (a.row == b.row && a.column < b.column); }

// The first child of the node, named or anonymous, whose type is typeName.
std::optional<TSNode> getChild(TSNode node, const char* typeName);

// Calls visit(child) for the node's children, named and anonymous, in order
// until it returns false. A cursor steps through them: the runtime finds a
// child by its index from the first, so a loop over indices grows with the
// square of a node's children, which a broken text makes thousands.
template <typename Visit>
void forEachChild(TSNode node, Visit&& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  for (bool more = ts_tree_cursor_goto_first_child(&cursor); more && visit(ts_tree_cursor_current_node(&cursor));
       more = ts_tree_cursor_goto_next_sibling(&cursor)) {
  }
  ts_tree_cursor_delete(&cursor);
}

}  // namespace utils

namespace utils {

// The Levenshtein distance between two byte strings: the fewest single-byte
// insertions, deletions and substitutions that turn one into the other.
size_t editDistance(const std::string& a, const std::string& b);

}  // namespace utils
