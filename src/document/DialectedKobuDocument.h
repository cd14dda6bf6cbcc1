#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/NodeQuery.h"
#include "base/Protocol.h"
#include "dialect/DialectManager.h"
#include "dialect/Reference.h"
#include "document/KobuDocument.h"

// A Kobu document with the index of its referencable values: the values of the
// meta-block fields that the active dialect names as targets of references,
// filed by the referencing type names that may point at them and by the
// Reference that describes them. The index is rebuilt on every update and on
// every change of the dialect, which the document's owner outlives.
class DialectedKobuDocument : public KobuDocument {
 public:
  // A value node of a meta context's YAML tree, valid until the next update.
  using Referencable = std::pair<MetaContext*, TSNode>;

  DialectedKobuDocument(const std::filesystem::path& path, const DialectManager& dialect);

  using KobuDocument::updateSource;
  void updateSource(std::string& text) override;

  void index();

  // Empty for a name that is not a referencing type name of the dialect.
  std::vector<Referencable> getReferencablesBy(const std::string& typeName) const;
  // The value under the first of the references that holds it.
  std::optional<Referencable> findReferencable(const std::vector<Reference>& references,
                                               const std::string& value) const;
  // Every place that refers to the value through a reference with the same
  // meta key: meta-block field values, short inner environment bodies and "@"
  // and "#" labels, in document rows and UTF-16 columns.
  std::vector<Location> findLocationsOfReferences(const Reference& reference, const std::string& value) const;

  static const std::string referencesQueryString;

  // Compiled once for the whole process and shared by every document: they
  // never change, and compiling the YAML one costs milliseconds.
  const TSQuery* fieldQuery = nullptr;
  const NodeQuery* referencesQuery = nullptr;
  std::unordered_map<std::string, std::vector<Referencable>> referencablesByTypeName;
  std::unordered_map<Reference, std::unordered_map<std::string, Referencable>> referencablesByReference;

 private:
  void prepareQueries();

  const DialectManager* dialect;
};
