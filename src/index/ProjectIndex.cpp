/*
 * Keeps postings from meta keys and values to each document's sorted ordinals into its slab, for
 * the documents it holds. Declarations are posted by key, both all together and by value; uses by
 * the referenced meta key and value; includes by target path key. Inline sites share the use
 * postings with fields and are told apart by the inlineSite bit ORed into their ordinals. Whole
 * documents go in and out through insert and erase; after an edit, eraseSites reads the old slab
 * and insertSites the patched one, and every query reads records back by ordinal from the current
 * slab.
 */
#include "index/ProjectIndex.h"

#include <algorithm>

namespace {

// The documents of several lists of postings, each once, in path order.
template <typename Sites>
std::vector<const IndexedDocument*> documentsOf(const std::vector<const Sites*>& lists) {
  // A single list is taken in its own order. With several, a document may appear in more than one,
  // so the documents are sorted by path and each is kept once.
  std::vector<const IndexedDocument*> documents;
  for (const Sites* sites : lists) {
    for (const auto& entry : *sites) documents.push_back(entry.first);
  }
  if (lists.size() > 1) {
    std::sort(documents.begin(), documents.end(), ByPath());
    documents.erase(std::unique(documents.begin(), documents.end()), documents.end());
  }
  return documents;
}

// Returns the mapped value for the key, or nullptr when the key is absent; nothing is inserted.
template <typename Map>
const typename Map::mapped_type* find(const Map& map, const typename Map::key_type& key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// Puts the ordinal among the document's postings in order.
template <typename Sites>
void post(Sites& sites, const IndexedDocument* document, uint32_t ordinal) {
  std::vector<uint32_t>& ordinals = sites[document];
  // upper_bound keeps the ordinals sorted and places a duplicate after its equals.
  ordinals.insert(std::upper_bound(ordinals.begin(), ordinals.end(), ordinal), ordinal);
}

// Takes the ordinal out of the document's postings; returns whether none are left.
template <typename Sites>
bool unpost(Sites& sites, const IndexedDocument* document, uint32_t ordinal) {
  const auto found = sites.find(document);
  // A document without postings changes nothing, but the result still reports whether the map is
  // empty so the caller can drop it.
  if (found == sites.end()) return sites.empty();
  std::vector<uint32_t>& ordinals = found->second;
  const auto at = std::lower_bound(ordinals.begin(), ordinals.end(), ordinal);
  if (at != ordinals.end() && *at == ordinal) ordinals.erase(at);
  if (ordinals.empty()) sites.erase(found);
  return sites.empty();
}

}  // namespace

ProjectIndex::ProjectIndex(const DialectManager& dialect) : dialect(dialect) {}

void ProjectIndex::insert(const IndexedDocument& document) {
  // A document already held is skipped, so its postings are never doubled.
  if (!held.insert(&document).second) return;
  const DocumentSlab& slab = document.slab();
  for (uint32_t i = 0; i < slab.fields.size(); ++i) {
    const FieldSite& field = slab.fields[i];
    // A field may count as both a declaration, when its key is referenced, and a use under each
    // meta key its key refers to. Ordinals are pushed in slab order, which keeps each list sorted.
    if (dialect.isReferencedMetaKey(field.key)) {
      Declared& declarations = declared[field.key];
      declarations.all[&document].push_back(i);
      declarations.byValue[field.value][&document].push_back(i);
    }
    for (const std::string& metaKey : dialect.getReferencedMetaKeys(field.key)) {
      used[metaKey][field.value][&document].push_back(i);
    }
  }
  for (uint32_t i = 0; i < slab.inlines.size(); ++i) {
    const InlineSite& site = slab.inlines[i];
    if (!site.hasValue) continue;
    for (const std::string& metaKey : dialect.getReferencedMetaKeys(site.typeName)) {
      // The inlineSite bit marks the ordinal as an index into the inlines.
      used[metaKey][site.value][&document].push_back(i | inlineSite);
    }
  }
  for (uint32_t i = 0; i < slab.includes.size(); ++i) included[slab.includes[i].target][&document].push_back(i);
}

void ProjectIndex::erase(const IndexedDocument& document) {
  // Reads the keys from the slab, so it must see the slab the postings were made from, before any
  // update.
  if (held.erase(&document) == 0) return;
  const auto eraseUse = [&](const std::string& metaKey, const std::string& value) {
    const auto byKey = used.find(metaKey);
    if (byKey == used.end()) return;
    const auto byValue = byKey->second.find(value);
    if (byValue == byKey->second.end()) return;
    byValue->second.erase(&document);
    if (byValue->second.empty()) byKey->second.erase(byValue);
    if (byKey->second.empty()) used.erase(byKey);
  };
  const DocumentSlab& slab = document.slab();
  for (const FieldSite& field : slab.fields) {
    if (const auto byKey = declared.find(field.key); byKey != declared.end()) {
      // All of the document's postings under a key go at once, so a later field with the same key
      // finds nothing left; emptied maps are dropped on the way up.
      byKey->second.all.erase(&document);
      if (const auto byValue = byKey->second.byValue.find(field.value); byValue != byKey->second.byValue.end()) {
        byValue->second.erase(&document);
        if (byValue->second.empty()) byKey->second.byValue.erase(byValue);
      }
      if (byKey->second.all.empty()) declared.erase(byKey);
    }
    for (const std::string& metaKey : dialect.getReferencedMetaKeys(field.key)) eraseUse(metaKey, field.value);
  }
  for (const InlineSite& site : slab.inlines) {
    if (!site.hasValue) continue;
    for (const std::string& metaKey : dialect.getReferencedMetaKeys(site.typeName)) eraseUse(metaKey, site.value);
  }
  for (const IncludeSite& include : slab.includes) {
    if (const auto byPath = included.find(include.target); byPath != included.end()) {
      byPath->second.erase(&document);
      if (byPath->second.empty()) included.erase(byPath);
    }
  }
}

bool ProjectIndex::contains(const IndexedDocument& document) const {
  const auto found = held.find(&document);
  return found != held.end() && *found == &document;
}

void ProjectIndex::add(const IndexedDocument& document, uint32_t ordinal) {
  const DocumentSlab& slab = document.slab();
  // With the inlineSite bit cleared, the ordinal indexes the inlines.
  if ((ordinal & inlineSite) != 0) {
    const InlineSite& site = slab.inlines[ordinal & ~inlineSite];
    if (!site.hasValue) return;
    for (const std::string& metaKey : dialect.getReferencedMetaKeys(site.typeName)) {
      post(used[metaKey][site.value], &document, ordinal);
    }
    return;
  }
  const FieldSite& field = slab.fields[ordinal];
  if (dialect.isReferencedMetaKey(field.key)) {
    Declared& declarations = declared[field.key];
    post(declarations.all, &document, ordinal);
    post(declarations.byValue[field.value], &document, ordinal);
  }
  for (const std::string& metaKey : dialect.getReferencedMetaKeys(field.key)) {
    post(used[metaKey][field.value], &document, ordinal);
  }
}

// Reads the record at the ordinal, so the slab must still hold it: removals run before a patch is
// applied.
void ProjectIndex::remove(const IndexedDocument& document, uint32_t ordinal) {
  const auto removeUse = [&](const std::string& metaKey, const std::string& value) {
    const auto byKey = used.find(metaKey);
    if (byKey == used.end()) return;
    const auto byValue = byKey->second.find(value);
    if (byValue == byKey->second.end()) return;
    if (unpost(byValue->second, &document, ordinal)) byKey->second.erase(byValue);
    if (byKey->second.empty()) used.erase(byKey);
  };
  const DocumentSlab& slab = document.slab();
  if ((ordinal & inlineSite) != 0) {
    const InlineSite& site = slab.inlines[ordinal & ~inlineSite];
    if (!site.hasValue) return;
    for (const std::string& metaKey : dialect.getReferencedMetaKeys(site.typeName)) removeUse(metaKey, site.value);
    return;
  }
  const FieldSite& field = slab.fields[ordinal];
  if (const auto byKey = declared.find(field.key); byKey != declared.end()) {
    unpost(byKey->second.all, &document, ordinal);
    if (const auto byValue = byKey->second.byValue.find(field.value); byValue != byKey->second.byValue.end()) {
      if (unpost(byValue->second, &document, ordinal)) byKey->second.byValue.erase(byValue);
    }
    if (byKey->second.all.empty()) declared.erase(byKey);
  }
  for (const std::string& metaKey : dialect.getReferencedMetaKeys(field.key)) removeUse(metaKey, field.value);
}

void ProjectIndex::eraseSites(const IndexedDocument& document, const DocumentSlab::Patch::Span& fields,
                  const DocumentSlab::Patch::Span& inlines, const DocumentSlab::Patch::Span& includes) {
  // Nothing is touched for a document the index does not hold.
  if (!contains(document)) return;
  const DocumentSlab& slab = document.slab();
  for (uint32_t i = fields.first; i < fields.first + fields.removed; ++i) remove(document, i);
  for (uint32_t i = inlines.first; i < inlines.first + inlines.removed; ++i) {
    remove(document, i | inlineSite);
  }
  for (uint32_t i = includes.first; i < includes.first + includes.removed; ++i) {
    if (const auto byPath = included.find(slab.includes[i].target); byPath != included.end()) {
      if (unpost(byPath->second, &document, i)) included.erase(byPath);
    }
  }
}

void ProjectIndex::insertSites(const IndexedDocument& document, const DocumentSlab::Patch::Span& fields,
                  const DocumentSlab::Patch::Span& inlines, const DocumentSlab::Patch::Span& includes) {
  if (!contains(document)) return;
  const DocumentSlab& slab = document.slab();
  // Runs after the patch is applied: each span's first and removed name the records to post, read
  // from the new slab.
  for (uint32_t i = fields.first; i < fields.first + fields.removed; ++i) add(document, i);
  for (uint32_t i = inlines.first; i < inlines.first + inlines.removed; ++i) {
    add(document, i | inlineSite);
  }
  for (uint32_t i = includes.first; i < includes.first + includes.removed; ++i) {
    post(included[slab.includes[i].target], &document, i);
  }
}

void ProjectIndex::reindex() {
  // Takes the held set out before clearing the maps, then inserts each document afresh, so the
  // postings follow the dialect's current answers.
  const Documents documents = std::move(held);
  held.clear();
  declared.clear();
  used.clear();
  included.clear();
  for (const IndexedDocument* document : documents) insert(*document);
}

bool ProjectIndex::matches(const Reference& reference, const Declaration& declaration) {
  const MetaBlockSite& block = declaration.metaBlock();
  // An empty structure type or name in the reference matches any block.
  return declaration.field->key == reference.metaKey &&
         (reference.structureType.empty() || reference.structureType == block.parentType) &&
         (reference.structureName.empty() || reference.structureName == block.structureName);
}

std::optional<Declaration> ProjectIndex::definition(const std::vector<Reference>& references,
                                                    const std::string& value) const {
  std::vector<const Sites*> lists;
  for (const Reference& reference : references) {
    const Declared* declarations = find(declared, reference.metaKey);
    const Sites* sites = declarations == nullptr ? nullptr : find(declarations->byValue, value);
    if (sites != nullptr && std::find(lists.begin(), lists.end(), sites) == lists.end()) lists.push_back(sites);
  }
  // Goes through the documents, then the references in the given order, then the ordinals from
  // last to first. The first match is returned, so within a document its last matching field wins.
  for (const IndexedDocument* document : documentsOf(lists)) {
    for (const Reference& reference : references) {
      const Declared* declarations = find(declared, reference.metaKey);
      const Sites* sites = declarations == nullptr ? nullptr : find(declarations->byValue, value);
      const std::vector<uint32_t>* ordinals = sites == nullptr ? nullptr : find(*sites, document);
      if (ordinals == nullptr) continue;
      // A later field of the same value takes the place of an earlier one.
      for (auto ordinal = ordinals->rbegin(); ordinal != ordinals->rend(); ++ordinal) {
        const Declaration declaration{document, &document->slab().fields[*ordinal]};
        if (matches(reference, declaration)) return declaration;
      }
    }
  }
  return std::nullopt;
}

std::vector<Use> ProjectIndex::uses(const std::string& metaKey, const std::string& value) const {
  std::vector<Use> found;
  const auto* byValue = find(used, metaKey);
  const Sites* sites = byValue == nullptr ? nullptr : find(*byValue, value);
  if (sites == nullptr) return found;
  // Fields and inlines come back together in posting order, told apart by the ordinal's bit.
  for (const auto& [document, ordinals] : *sites) {
    const DocumentSlab& slab = document->slab();
    for (const uint32_t ordinal : ordinals) {
      if ((ordinal & inlineSite) != 0) {
        found.push_back(Use{document, nullptr, &slab.inlines[ordinal & ~inlineSite]});
      } else {
        found.push_back(Use{document, &slab.fields[ordinal], nullptr});
      }
    }
  }
  return found;
}

std::vector<Declaration> ProjectIndex::declarations(const std::vector<Reference>& references) const {
  std::vector<Declaration> found;
  std::vector<const Sites*> lists;
  for (const Reference& reference : references) {
    const Declared* declarations = find(declared, reference.metaKey);
    // Each key's list is collected once, however many references name that key.
    if (declarations != nullptr && std::find(lists.begin(), lists.end(), &declarations->all) == lists.end()) {
      lists.push_back(&declarations->all);
    }
  }
  for (const IndexedDocument* document : documentsOf(lists)) {
    for (const Reference& reference : references) {
      const Declared* declarations = find(declared, reference.metaKey);
      const std::vector<uint32_t>* ordinals = declarations == nullptr ? nullptr : find(declarations->all, document);
      if (ordinals == nullptr) continue;
      // Every matching declaration is kept, grouped by document.
      for (const uint32_t ordinal : *ordinals) {
        const Declaration declaration{document, &document->slab().fields[ordinal]};
        if (matches(reference, declaration)) found.push_back(declaration);
      }
    }
  }
  return found;
}

std::vector<Inclusion> ProjectIndex::includers(const std::string& pathKey) const {
  std::vector<Inclusion> found;
  // pathKey is compared with the targets as IndexedDocument resolves them.
  if (const Sites* sites = find(included, pathKey)) {
    for (const auto& [document, ordinals] : *sites) {
      for (const uint32_t ordinal : ordinals) found.push_back(Inclusion{document, &document->slab().includes[ordinal]});
    }
  }
  return found;
}

std::vector<Declaration> ProjectIndex::declarationsOf(const std::string& metaKey, const std::string& value,
                                                      std::size_t limit) const {
  std::vector<Declaration> found;
  const Declared* declarations = find(declared, metaKey);
  const Sites* sites = declarations == nullptr ? nullptr : find(declarations->byValue, value);
  if (sites == nullptr) return found;
  // Takes the value's declarations as posted, with no structure filter, and stops at limit; a
  // limit of zero gives none.
  for (const auto& [document, ordinals] : *sites) {
    for (const uint32_t ordinal : ordinals) {
      if (found.size() == limit) return found;
      found.push_back(Declaration{document, &document->slab().fields[ordinal]});
    }
  }
  return found;
}
