#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class KobuDocument;

namespace utils {

// Decodes every "%XX" escape into its byte; a "%" with fewer than two
// characters after it is kept. Throws std::invalid_argument when the two
// characters after a "%" are not both hexadecimal digits.
std::string percentDecode(const std::string& text);

// The document key of a file URI: the decoded path with ASCII letters lowered.
// Throws std::invalid_argument for anything that does not start with "file://".
std::string uriToPathString(const std::string& uri);

// The file path a URI names: percent-decoded, case kept. Throws like
// uriToPathString.
std::filesystem::path uriToPath(const std::string& uri);

// The document key of a path: its text with ASCII letters lowered, the same
// key that uriToPathString gives for the path's URI.
std::string pathKey(const std::filesystem::path& path);

// A file URI whose path is percent-encoded, so that uriToPathString gives the
// path's key back whatever bytes the path holds.
std::string pathToUri(const std::filesystem::path& path);

bool endsWith(const std::string& text, const std::string& suffix);

// Throws std::runtime_error describing a query that failed to compile.
[[noreturn]] void reportQueryError(const std::string& queryName, uint32_t errorOffset, TSQueryError error);

// Appends the text and a newline to "log.txt" in the working directory.
void appendToLogFile(const std::string& text);

// The first child of the node, named or anonymous, whose type is typeName.
std::optional<TSNode> getChild(TSNode node, const char* typeName);

// The document's text of getChild's result, or "" when there is none.
std::string getChildText(TSNode node, const char* typeName, const KobuDocument* document);

}  // namespace utils
