/*
 * Validation helpers that read a dialect's YAML tree. Each read checks presence, shape and
 * encoding, and on a fault throws std::runtime_error prefixed by the path of places from where()
 * and the node's line and column. warn records a message of the same form instead. count keeps
 * running totals of entries and text bytes so that alias expansion cannot grow the read without
 * bound.
 */
#include "dialect/DialectReader.h"

#include <algorithm>
#include <stdexcept>

#include "base/Utf8.h"

namespace {

// Text from the file as a message shows it: valid UTF-8, and short.
std::string shown(const std::string& text) {
  // Truncation works on the printable form. In `printable[end]`, end is the first byte dropped;
  // while it is a continuation byte (10xxxxxx), the cut backs up to that character's lead byte so
  // no character is split. A two-byte character at bytes 59–60 gives end = 59.
  constexpr std::size_t longest = 60;
  std::string printable = Utf8::printable(text);
  if (printable.size() <= longest) return printable;
  std::size_t end = longest;
  while (end > 0 && (static_cast<unsigned char>(printable[end]) & 0xC0) == 0x80) --end;
  return printable.substr(0, end) + "...";
}

std::string listOf(std::initializer_list<const char*> keys) {
  std::string result;
  // Gives, for example, "name, version_code".
  for (const char* key : keys) result += std::string(result.empty() ? "" : ", ") + key;
  return result;
}

}  // namespace

void DialectReader::openEntry(const YAML::Node& entry, std::initializer_list<const char*> keys) {
  // Every opened entry counts toward maxEntries, including an empty one.
  count(entry, 1, 0);
  // An empty entry is taken as a mapping with no keys.
  if (entry.IsNull()) return;
  if (!entry.IsMap()) fail(entry, "an entry must be a mapping, not " + shape(entry));
  // Labels the innermost place with the entry's name for later messages; a non-scalar name is
  // ignored.
  if (const YAML::Node name = entry["name"]; !places.empty() && name.IsDefined() && name.IsScalar()) {
    places.back().name = shown(name.Scalar());
  }

  std::vector<std::string> seen;
  for (const auto& pair : entry) {
    const YAML::Node& keyNode = pair.first;
    // A key that is not a scalar becomes "" and fails as unknown, described by its shape.
    const std::string key = keyNode.IsScalar() ? keyNode.Scalar() : "";
    const bool known = std::any_of(keys.begin(), keys.end(), [&](const char* allowed) { return key == allowed; });
    if (!known) {
      const std::string found = keyNode.IsScalar() ? quoted(key) : shape(keyNode);
      fail(keyNode, "unknown key " + found + " (expected " + listOf(keys) + ")");
    }
    // Repeated keys in one mapping are reported at the second occurrence.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) fail(keyNode, quoted(key) + " is given twice");
    seen.push_back(key);
  }
}

std::string DialectReader::quoted(const std::string& text) { return "'" + shown(text) + "'"; }

// True even when the key is present with an empty value.
bool DialectReader::has(const YAML::Node& entry, const char* key) const { return entry[key].IsDefined(); }

void DialectReader::require(const YAML::Node& entry, const char* key) const {
  if (!has(entry, key)) fail(entry, quoted(key) + " is missing");
}

std::string DialectReader::string(const YAML::Node& entry, const char* key) {
  const YAML::Node value = entry[key];
  // A missing key has no node of its own, so it is reported at the entry. An empty value is
  // reported at its key, since location gives no mark for an empty value.
  if (!value.IsDefined()) fail(entry, quoted(key) + " is missing");
  if (value.IsNull()) fail(keyOf(entry, key), quoted(key) + " has no value");
  if (!value.IsScalar()) fail(value, quoted(key) + " must be a string, not " + shape(value));
  const std::string& text = value.Scalar();
  // The message shows the offending byte and its zero-based offset in the value.
  if (const auto bad = Utf8::firstInvalidByte(text)) {
    fail(value,
         quoted(key) + " is not valid UTF-8: " + quoted(text.substr(*bad, 1)) + " at byte " + std::to_string(*bad));
  }
  // Only text that passes every check is added to the byte total.
  count(value, 0, text.size());
  return text;
}

bool DialectReader::flag(const YAML::Node& entry, const char* key) const {
  const YAML::Node value = entry[key];
  // An absent or empty flag reads as false.
  if (!value.IsDefined() || value.IsNull()) return false;
  bool result = false;
  // Accepts whatever yaml-cpp's bool conversion accepts; anything else fails, quoting the text or
  // naming the shape.
  if (!value.IsScalar() || !YAML::convert<bool>::decode(value, result)) {
    const std::string found = value.IsScalar() ? quoted(value.Scalar()) : shape(value);
    fail(value, quoted(key) + " must be true or false, not " + found);
  }
  return result;
}

void DialectReader::checkName(const YAML::Node& entry, const char* key, const std::string& name,
                              NameSyntax::Kind kind) {
  // The empty check comes first, so canWrite never sees an empty name.
  if (name.empty()) fail(entry[key], quoted(key) + " is empty");
  if (!names.canWrite(kind, name)) {
    fail(entry[key], "the " + std::string(key) + " " + quoted(name) +
                         " cannot be written in a document: " + NameSyntax::describe(kind));
  }
}

void DialectReader::claim(Claims& claims, const std::string& name, const YAML::Node& at, const std::string& what) {
  // emplace keeps the first location, which the repeat's message cites.
  const auto [first, isNew] = claims.emplace(name, where() + location(at));
  if (!isNew) fail(at, "the " + what + " " + quoted(name) + " is declared twice (first in " + first->second + ")");
}

void DialectReader::fail(const YAML::Node& at, const std::string& problem) const {
  throw std::runtime_error(where() + location(at) + ": " + problem);
}

void DialectReader::warn(const YAML::Node& at, const std::string& problem) {
  recorded.push_back(where() + location(at) + ": " + problem);
}

std::string DialectReader::where() const {
  std::string result;
  for (const Place& place : places) {
    if (!result.empty()) result += ".";
    result += place.label;
    if (!place.name.empty()) result += " (" + place.name + ")";
  }
  // No places yet, as at the root, reads as "top level".
  return result.empty() ? "top level" : result;
}

YAML::Node DialectReader::keyOf(const YAML::Node& entry, const char* key) {
  for (const auto& pair : entry) {
    if (pair.first.IsScalar() && pair.first.Scalar() == key) return pair.first;
  }
  // Falls back to the entry when the key is absent.
  return entry;
}

std::string DialectReader::location(const YAML::Node& at) {
  // An empty value is marked where the next token starts, often a line
  // further down: the place in `where` alone is more accurate.
  const YAML::Mark mark = at.Mark();
  if (mark.is_null() || at.IsNull()) return "";
  // yaml-cpp marks are zero-based; messages count from 1.
  return " at line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

std::string DialectReader::shape(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Map:
      return "a mapping";
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Scalar:
      return "the text " + quoted(node.Scalar());
    // Covers both the null and the undefined node types.
    default:
      return "an empty value";
  }
}

void DialectReader::count(const YAML::Node& at, std::size_t newEntries, std::size_t newTextBytes) {
  // The totals add up over the whole read and are checked after each addition, so the read that
  // crosses a limit is the one that fails.
  entries += newEntries;
  textBytes += newTextBytes;
  if (entries > maxEntries) {
    fail(at, "the dialect expands to more than " + std::to_string(maxEntries) +
                 " entries (each use of an alias counts as a copy)");
  }
  if (textBytes > maxTextBytes) {
    fail(at, "the dialect expands to more than " + std::to_string(maxTextBytes / (1024 * 1024)) +
                 " MiB of text (each use of an alias counts as a copy)");
  }
}
