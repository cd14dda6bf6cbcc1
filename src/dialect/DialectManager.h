#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dialect/Dialect.h"
#include "dialect/MetaBlock.h"
#include "dialect/Reference.h"

// The holder of an analyzer's active dialect, answering every lookup on it.
// Before the first load it holds no dialect and every lookup answers empty.
//
// A referencing type name is a string that a document carries at a place that
// names a value: the type of an environment that declares references, "@" or
// "#" for a shorthand that declares references, or the key of a meta-block
// field that declares references. Each maps to the references through which
// the values written there resolve.
class DialectManager {
 public:
  DialectManager() = default;

  DialectManager(const DialectManager&) = delete;
  DialectManager& operator=(const DialectManager&) = delete;

  // Reads the dialect file at a file-system path and makes it the active
  // dialect. All or nothing: whatever fails (the file, its YAML, its shape)
  // throws and leaves the previous dialect and every lookup on it in force.
  void loadDialect(const std::string& path);

  // Each reference once, in the order of first occurrence; empty for a name
  // that declares no references.
  const std::vector<Reference>& getPossibleReferencesByTypeName(const std::string& typeName) const;
  // Each meta key of the name's references once, in the order of first
  // occurrence: the keys whose values the name may refer to.
  const std::vector<std::string>& getReferencedMetaKeys(const std::string& typeName) const;
  // Whether a reference of any referencing type name names the meta key.
  bool isReferencedMetaKey(const std::string& metaKey) const;
  // The description of the element named `name` in the list that a Kobu type
  // node of `nodeType` draws from; empty when there is none.
  std::string getDescription(const std::string& nodeType, const std::string& name) const;
  // The description of what a referencing type name refers through: an
  // environment's, or a shorthand's for "#" and "@"; empty for a field's key
  // and every other name.
  std::string getReferenceDescription(const std::string& typeName) const;
  // What the active dialect's file gets wrong without it failing to load.
  std::vector<std::string> getWarnings() const;
  // The active dialect; null before the first load.
  const Dialect* active() const { return dialect.get(); }

  // Every reference of the active dialect: each environment's own and those of
  // every meta-block field. The shorthands' own references are not among them.
  std::vector<Reference> references;

 private:
  // Derive the lookups from `dialect`; they append to empty members.
  void collectReferencesAndMetas();
  void buildMaps();

  static void extractReferences(const MetaBlock& metaBlock, std::vector<Reference>& into);
  std::vector<std::string> collectReferencingTypeNames() const;
  void extractReferencingMetaFieldNames(std::vector<std::string>& names) const;

  template <typename Element>
  static std::string scanForDescriptionByName(const std::vector<std::shared_ptr<Element>>& elements,
                                              const std::string& name);

  std::unique_ptr<Dialect> dialect;
  std::vector<MetaBlock> metas;
  std::unordered_map<std::string, std::vector<Reference>> referencesByTypeName;
  std::unordered_map<std::string, std::vector<std::string>> metaKeysByTypeName;
  std::unordered_set<std::string> referencedMetaKeys;
};
