/*
 * Converts between file URIs and the path keys that documents are found by, compiles tree-sitter
 * queries with readable errors, finds a node's child by type and measures edit distance. A URI
 * goes through the host prefix, percentDecode, a NUL check and normalizedPath. pathToUri escapes
 * every byte outside a small kept set, so decoding its URI gives back the same key that pathKey
 * gives for the path.
 */
#include "base/utils.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace utils {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // percentDecode rejects an escape when either digit comes back negative.
  return -1;
}

// The bytes a URI path may carry as they are; everything else is escaped.
bool isKeptInUri(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

const char* queryErrorKind(TSQueryError error) {
  switch (error) {
    case TSQueryErrorSyntax:
      return "Syntax error";
    case TSQueryErrorNodeType:
      return "Invalid node type";
    case TSQueryErrorField:
      return "Invalid field name";
    case TSQueryErrorCapture:
      return "Invalid capture name";
    default:
      return "Unknown error";
  }
}

}  // namespace

std::string percentDecode(const std::string& text) {
  std::string decoded;
  decoded.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A "%" with fewer than two characters after it, as in "a%2", is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      // A malformed escape is rejected rather than half-read: taking
      // "%4z" as the byte 4 would drop the "z" and name another file.
      int high = hexValue(text[i + 1]);
      int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) {
        throw std::invalid_argument("Invalid percent escape in URI: " + text.substr(i, 3));
      }
      // "%41" decodes to 4 * 16 + 1 = 65.
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 3;
    } else {
      decoded.push_back(text[i]);
      ++i;
    }
  }
  return decoded;
}

std::filesystem::path normalizedPath(const std::filesystem::path& path) {
  std::filesystem::path result = path.lexically_normal();
  // A path made only of separators, such as "//", becomes "/", so that every spelling of the root
  // gives one key.
  if (result.string().find_first_not_of('/') == std::string::npos && !result.empty()) return "/";
  // "/a/b/" keeps an empty filename after lexically_normal; taking its parent gives "/a/b".
  if (!result.has_filename() && result.has_parent_path()) result = result.parent_path();
  return result;
}

std::filesystem::path uriToPath(const std::string& uri) {
  static const std::string scheme = "file://";
  static const std::string localHost = "localhost/";
  if (!uri.starts_with(scheme)) {
    throw std::invalid_argument("URI does not start with 'file://'");
  }
  const size_t start = uri.compare(scheme.size(), localHost.size(), localHost) == 0
                           ? scheme.size() + localHost.size() - 1
                           : scheme.size();
  const std::string path = percentDecode(uri.substr(start));
  // Cut at the NUL, the path would name another file.
  if (path.find('\0') != std::string::npos) throw std::invalid_argument("URI names a path holding a NUL byte: " + uri);
  return normalizedPath(path);
}

std::string pathKey(const std::filesystem::path& path) { return normalizedPath(path).string(); }

std::string uriToPathString(const std::string& uri) { return uriToPath(uri).string(); }

std::string pathToUri(const std::filesystem::path& path) {
  static const char hexDigits[] = "0123456789ABCDEF";
  const std::string& text = path.native();
  std::string uri = "file://";
  uri.reserve(uri.size() + text.size());
  // The path is read byte by byte, so each byte of a multi-byte character is escaped on its own.
  for (unsigned char c : text) {
    if (isKeptInUri(c)) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      // The high and low nibbles give two uppercase hex digits: a space, 0x20, becomes "%20".
      uri.push_back(hexDigits[c >> 4]);
      uri.push_back(hexDigits[c & 0x0F]);
    }
  }
  return uri;
}

bool endsWith(const std::string& text, const std::string& suffix) { return text.ends_with(suffix); }

TSQueryPtr compileQuery(const TSLanguage* language, const std::string& name, const std::string& text) {
  uint32_t errorOffset = 0;
  TSQueryError error = TSQueryErrorNone;
  // ts_query_new returns null on failure and fills in the error kind and the offset reported in
  // the message.
  TSQueryPtr query(ts_query_new(language, text.data(), static_cast<uint32_t>(text.size()), &errorOffset, &error));
  if (!query) {
    throw std::runtime_error("Error compiling query '" + name + "': " + queryErrorKind(error) + " at offset " +
                             std::to_string(errorOffset) + ".");
  }
  return query;
}

std::optional<TSNode> getChild(TSNode node, const char* typeName) {
  if (ts_node_is_null(node) || typeName == nullptr) return std::nullopt;
  std::optional<TSNode> found;
  forEachChild(node, [&](TSNode child) {
    if (std::strcmp(ts_node_type(child), typeName) == 0) found = child;
    // Returning false stops forEachChild at the first match, so the first such child wins.
    return !found;
  });
  return found;
}

}  // namespace utils

namespace utils {

// Keeps one row of the dynamic-programming table. row[j] holds the distance between the first i
// bytes of a and the first j bytes of b, and the first row holds j, the cost of j insertions.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal carries the previous row's value at j - 1, which the overwrite of row[j - 1] would
    // otherwise lose.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // Deletion, insertion, or substitution, the last free when the bytes match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  // For "ab" and "b" the last row ends at 1: one deletion.
  return row[b.size()];
}

}  // namespace utils
