#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "dialect/NameSyntax.h"

// What reading one dialect file takes: checked access to its entries, the
// place being read for messages, and a bound on how much the file may
// expand into.
//
// Every fault throws std::runtime_error with a message that says where and
// what, in one form:
//   document_parts[2] (Section) at line 14, column 5: 'description' is missing
// Entries are counted from 0; lines and columns from 1.
//
// Aliases let a small file name the same list many times; the model gets a
// copy of every use, so a file of a few kilobytes can ask for billions of
// entries. Reading counts what it has copied and stops at the limits.
class DialectReader {
 public:
  static constexpr std::size_t maxEntries = 250'000;
  static constexpr std::size_t maxTextBytes = 64 * 1024 * 1024;

  // Opens the entry about to be read: it must be a mapping (an empty value
  // reads as an empty one) holding only `keys`, each once. Its "name", when
  // it has one, labels it in messages. Every other method takes an entry
  // opened this way.
  void openEntry(const YAML::Node& entry, std::initializer_list<const char*> keys);

  bool has(const YAML::Node& entry, const char* key) const;
  // Throws unless `key` is present, whatever its value.
  void require(const YAML::Node& entry, const char* key) const;

  // A required string: present, a scalar (numbers and booleans as written)
  // and valid UTF-8.
  std::string string(const YAML::Node& entry, const char* key);
  // false when absent or empty; otherwise a YAML boolean.
  bool flag(const YAML::Node& entry, const char* key) const;

  // Calls read(element) for each element of the list under `key`, labelled
  // key[index]; nothing when the key is absent or empty.
  template <typename Read>
  void list(const YAML::Node& entry, const char* key, Read read) {
    const YAML::Node sequence = entry[key];
    if (!sequence.IsDefined() || sequence.IsNull()) return;
    if (!sequence.IsSequence()) fail(sequence, "'" + std::string(key) + "' must be a list, not " + shape(sequence));
    std::size_t index = 0;
    for (const YAML::Node& element : sequence) {
      places.push_back({std::string(key) + "[" + std::to_string(index++) + "]", ""});
      read(element);
      places.pop_back();
    }
  }

  // Calls read(value) for the entry under `key` when it is present, labelled key.
  template <typename Read>
  void child(const YAML::Node& entry, const char* key, Read read) {
    const YAML::Node value = entry[key];
    if (!value.IsDefined()) return;
    places.push_back({key, ""});
    read(value);
    places.pop_back();
  }

  // Throws unless the string under `key` can be written where documents use
  // names of that kind.
  void checkName(const YAML::Node& entry, const char* key, const std::string& name, NameSyntax::Kind kind);

  // Names that must be unique within one list, each with where it was first given.
  using Claims = std::unordered_map<std::string, std::string>;
  // Throws when `name` was claimed before; `what` says what it names.
  void claim(Claims& claims, const std::string& name, const YAML::Node& at, const std::string& what);

  [[noreturn]] void fail(const YAML::Node& at, const std::string& problem) const;
  // Records a fault that does not stop the dialect from working, in the same form.
  void warn(const YAML::Node& at, const std::string& problem);
  const std::vector<std::string>& warnings() const { return recorded; }

  // Text from the file as messages show it: quoted, valid UTF-8 and short.
  static std::string quoted(const std::string& text);

 private:
  struct Place {
    std::string label;  // "document_parts[2]", "meta_block"
    std::string name;   // the entry's name, when it has one
  };

  // The current place, "top level" before any entry.
  std::string where() const;
  // The key node of `key` in `entry`, to mark an empty value by.
  static YAML::Node keyOf(const YAML::Node& entry, const char* key);
  static std::string location(const YAML::Node& at);
  static std::string shape(const YAML::Node& node);

  void count(const YAML::Node& at, std::size_t entries, std::size_t textBytes);

  std::vector<Place> places;
  std::vector<std::string> recorded;
  std::size_t entries = 0;
  std::size_t textBytes = 0;
  NameSyntax names;
};
