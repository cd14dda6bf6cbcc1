#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace YAML {
class Node;
}
class DialectReader;

// The target of a reference: the meta-block field with key `metaKey`, in the
// meta block of a structure of kind `structureType` named `structureName`
// (an empty restriction means any).
class Reference {
 public:
  Reference() = default;
  // Throws std::invalid_argument when metaKey is empty.
  Reference(const std::string& metaKey, const std::string& structureType, const std::string& structureName);

  void deserialize(const YAML::Node& node, DialectReader& reader);

  // Reads every element of the list of reference entries under "references", in order.
  static std::vector<Reference> deserializeList(const YAML::Node& entry, DialectReader& reader);

  bool operator==(const Reference& other) const = default;

  std::string metaKey;
  std::string structureType;
  std::string structureName;
};

namespace std {

template <>
struct hash<Reference> {
  size_t operator()(const Reference& reference) const noexcept {
    const hash<string> hashString;
    return hashString(reference.metaKey) ^ hashString(reference.structureType) ^ hashString(reference.structureName);
  }
};

}  // namespace std
