#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialect/DialectManager.h"
#include "dialect/Reference.h"
#include "index/Declaration.h"
#include "index/Inclusion.h"
#include "index/IndexedDocument.h"
#include "index/Use.h"

// The index of one project: which of its documents declare which referencable
// values, which places refer to them, and which documents include which
// paths, read through the dialect from the documents' slabs. Inserting or erasing a document costs what its slab
// holds; every query costs what it finds, never a walk over the documents.
//
// Answers list documents in path order and, within a document, its places in
// the order its slab holds them: fields before the places in the text.
class ProjectIndex {
 public:
  // The dialect outlives the index; after it changes, reindex.
  explicit ProjectIndex(const DialectManager& dialect);

  ProjectIndex(const ProjectIndex&) = delete;
  ProjectIndex& operator=(const ProjectIndex&) = delete;

  // A document's path and slab must not change while the index holds it.
  void insert(const IndexedDocument& document);
  void erase(const IndexedDocument& document);
  bool contains(const IndexedDocument& document) const;
  // A held document's slab changing by a patch that keeps the places of its
  // other records: eraseSites takes out the entries of the records in the
  // patch's spans, before it is applied, and insertSites puts in those of
  // the records that replaced them, after. Cheaper than erase and insert by
  // what the rest of the slab holds.
  void eraseSites(const IndexedDocument& document, const DocumentSlab::Patch::Span& fields,
                  const DocumentSlab::Patch::Span& inlines, const DocumentSlab::Patch::Span& includes);
  void insertSites(const IndexedDocument& document, const DocumentSlab::Patch::Span& fields,
                  const DocumentSlab::Patch::Span& inlines, const DocumentSlab::Patch::Span& includes);
  // Reads every document's slab again, through the dialect as it now is.
  void reindex();

  using Documents = std::set<const IndexedDocument*, ByPath>;
  const Documents& documents() const { return held; }

  // The declaration a value written where a name with these references stands
  // resolves to: in the first document that declares the value for any of
  // them, the last declaration for the first reference that has one.
  std::optional<Declaration> definition(const std::vector<Reference>& references, const std::string& value) const;
  // Every use of the value through a referencing type name one of whose
  // references has the meta key.
  std::vector<Use> uses(const std::string& metaKey, const std::string& value) const;
  // Each document's declarations for each of the references in turn: what a
  // name with these references may be completed with.
  std::vector<Declaration> declarations(const std::vector<Reference>& references) const;
  // Every include statement that names the path of the key.
  std::vector<Inclusion> includers(const std::string& pathKey) const;
  // Every field that declares the value for the meta key, whatever structure
  // holds it, in document order; only the first `limit` of them when asked,
  // since a value declared thousands of times is checked at each declaration.
  std::vector<Declaration> declarationsOf(const std::string& metaKey, const std::string& value,
                                          std::size_t limit = SIZE_MAX) const;

 private:
  // A document's sites in one list of postings: ordinals in its slab's
  // fields, or in its inlines with the inlineSite bit set.
  using Sites = std::map<const IndexedDocument*, std::vector<uint32_t>, ByPath>;
  static constexpr uint32_t inlineSite = 0x80000000u;

  struct Declared {
    Sites all;
    std::unordered_map<std::string, Sites> byValue;
  };

  static bool matches(const Reference& reference, const Declaration& declaration);

  // The entries of one record, its ordinal kept in order among the document's.
  void add(const IndexedDocument& document, uint32_t ordinal);
  void remove(const IndexedDocument& document, uint32_t ordinal);

  const DialectManager& dialect;
  Documents held;
  // By meta key.
  std::unordered_map<std::string, Declared> declared;
  // By meta key, then value.
  std::unordered_map<std::string, std::unordered_map<std::string, Sites>> used;
  // By the key of the path included.
  std::unordered_map<std::string, Sites> included;
};
