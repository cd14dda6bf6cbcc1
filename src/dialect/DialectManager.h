#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialect/Dialect.h"
#include "dialect/MetaBlock.h"
#include "dialect/Reference.h"

// The process-wide holder of the active dialect, answering every lookup on it.
//
// A referencing type name is a string that a document carries at a place that
// names a value: the type of an environment that declares references, "@" or
// "#" for a shorthand that declares references, or the key of a meta-block
// field that declares references. Each maps to the references through which
// the values written there resolve.
class DialectManager {
 public:
  static DialectManager* getInstance();

  DialectManager(const DialectManager&) = delete;
  DialectManager& operator=(const DialectManager&) = delete;

  // Reads the dialect file at a file-system path and makes it the active
  // dialect. All or nothing: whatever fails (the file, its YAML, its shape)
  // throws and leaves the previous dialect and every lookup on it in force.
  void loadDialect(const std::string& path);

  // Each name once, in the order of first occurrence.
  std::vector<std::string> getReferencingTypeNames() const;
  // Empty for a name that declares no references.
  std::vector<Reference> getPossibleReferencesByTypeName(const std::string& typeName) const;
  // The description of the element named `name` in the list that a Kobu type
  // node of `nodeType` draws from; empty when there is none.
  std::string getDescription(const std::string& nodeType, const std::string& name) const;

  // Every reference of the active dialect: each environment's own and those of
  // every meta-block field. The shorthands' own references are not among them.
  std::vector<Reference> references;

 private:
  DialectManager() = default;

  // Derive the lookups from `dialect`; they append to empty members.
  void collectReferencesAndMetas();
  void buildMaps();

  static void extractReferences(const MetaBlock& metaBlock, std::vector<Reference>& into);
  void extractReferencingMetaFieldNames(std::vector<std::string>& names) const;

  template <typename Element>
  static std::string scanForDescriptionByName(const std::vector<std::shared_ptr<Element>>& elements,
                                              const std::string& name);

  std::unique_ptr<Dialect> dialect;
  std::vector<MetaBlock> metas;
  std::unordered_map<std::string, std::vector<Reference>> referencesByTypeName;

  static std::unique_ptr<DialectManager> instance;
  static std::once_flag initInstanceFlag;
};
