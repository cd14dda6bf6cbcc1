/*
 * Holds the active dialect and the lookup tables derived from it. loadDialect parses the file,
 * deserializes it into a fresh manager and calls collectReferencesAndMetas before buildMaps,
 * because buildMaps reads the `metas` that the first fills. It then moves each result into this
 * manager. Lookups on unknown names return shared static empties rather than inserting entries.
 */
#include "dialect/DialectManager.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <yaml-cpp/yaml.h>

#include "dialect/DialectFile.h"

void DialectManager::loadDialect(const std::string& path) {
  const YAML::Node root = DialectFile::load(path);

  // Read and derive in a fresh manager, so that a failure anywhere leaves this
  // one untouched; the moves that install the result cannot throw.
  DialectManager loaded;
  // Both derive steps return at once without a dialect, so it must exist before they run.
  loaded.dialect = std::make_unique<Dialect>();
  loaded.dialect->deserialize(root);
  loaded.collectReferencesAndMetas();
  loaded.buildMaps();

  dialect = std::move(loaded.dialect);
  references = std::move(loaded.references);
  metas = std::move(loaded.metas);
  referencesByTypeName = std::move(loaded.referencesByTypeName);
  metaKeysByTypeName = std::move(loaded.metaKeysByTypeName);
  referencedMetaKeys = std::move(loaded.referencedMetaKeys);
}

std::vector<std::string> DialectManager::getWarnings() const {
  // Returns a copy, empty before the first load.
  return dialect ? dialect->warnings : std::vector<std::string>{};
}

void DialectManager::collectReferencesAndMetas() {
  if (!dialect) {
    return;
  }
  // Order is environments, document parts, kobjects, then shorthands, and `metas` follows the same
  // order. Environments add their own references as well as those of their meta fields; the other
  // elements add only the meta fields' references.
  for (const auto& environment : dialect->environments) {
    references.insert(references.end(), environment->references.begin(), environment->references.end());
    extractReferences(environment->metaBlock, references);
    metas.push_back(environment->metaBlock);
  }
  for (const auto& documentPart : dialect->documentParts) {
    extractReferences(documentPart->metaBlock, references);
    metas.push_back(documentPart->metaBlock);
  }
  for (const auto& kobject : dialect->kobjects) {
    extractReferences(kobject->metaBlock, references);
    metas.push_back(kobject->metaBlock);
  }
  // The at shorthand is taken before the hash one; an absent shorthand adds nothing.
  for (const auto& shorthand : {dialect->atShorthand, dialect->hashShorthand}) {
    if (shorthand) {
      extractReferences(shorthand->metaBlock, references);
      metas.push_back(shorthand->metaBlock);
    }
  }
}

void DialectManager::buildMaps() {
  if (!dialect) {
    return;
  }
  // Where each name's references come from, in the order they are resolved:
  // environments, the shorthands, then meta-block fields. Gathered once, so
  // that a dialect of many referencing names costs linear time.
  std::unordered_map<std::string, std::vector<const std::vector<Reference>*>> sources;
  for (const auto& environment : dialect->environments) {
    sources[environment->name].push_back(&environment->references);
  }
  if (dialect->atShorthand) sources["@"].push_back(&dialect->atShorthand->references);
  if (dialect->hashShorthand) sources["#"].push_back(&dialect->hashShorthand->references);
  for (const MetaBlock& meta : metas) {
    // Optional fields come before required ones, both here and wherever meta blocks are read.
    for (const auto* fields : {&meta.optionalFields, &meta.requiredFields}) {
      for (const Field& field : *fields) {
        sources[field.name].push_back(&field.references);
      }
    }
  }

  // Only referencing names get entries, and in the order collectReferencingTypeNames lists them;
  // sources under other names are never read. For example, an environment "cite" with references A
  // and B, plus a field "cite" with B and C, resolves to A, B, C.
  for (const std::string& name : collectReferencingTypeNames()) {
    std::vector<Reference>& resolved = referencesByTypeName[name];
    // Seeded from the entry, which is empty on a fresh manager, and used to drop repeated
    // references.
    std::unordered_set<Reference> seen(resolved.begin(), resolved.end());
    for (const std::vector<Reference>* candidates : sources[name]) {
      for (const Reference& reference : *candidates) {
        if (seen.insert(reference).second) {
          resolved.push_back(reference);
        }
      }
    }

    std::vector<std::string>& metaKeys = metaKeysByTypeName[name];
    // The per-name keys are deduplicated by linear search and keep first-occurrence order; the set
    // gathers the keys of every name.
    for (const Reference& reference : resolved) {
      referencedMetaKeys.insert(reference.metaKey);
      if (std::find(metaKeys.begin(), metaKeys.end(), reference.metaKey) == metaKeys.end()) {
        metaKeys.push_back(reference.metaKey);
      }
    }
  }
}

void DialectManager::extractReferences(const MetaBlock& metaBlock, std::vector<Reference>& into) {
  for (const auto* fields : {&metaBlock.optionalFields, &metaBlock.requiredFields}) {
    for (const Field& field : *fields) {
      into.insert(into.end(), field.references.begin(), field.references.end());
    }
  }
}

std::vector<std::string> DialectManager::collectReferencingTypeNames() const {
  // Candidates come in the order environments, "@", "#", then meta-field keys, and may repeat.
  std::vector<std::string> candidates;
  if (dialect) {
    for (const auto& environment : dialect->environments) {
      if (!environment->references.empty()) {
        candidates.push_back(environment->name);
      }
    }
    if (dialect->atShorthand && !dialect->atShorthand->references.empty()) {
      candidates.emplace_back("@");
    }
    if (dialect->hashShorthand && !dialect->hashShorthand->references.empty()) {
      candidates.emplace_back("#");
    }
  }
  extractReferencingMetaFieldNames(candidates);

  // A name contributed by several sources is listed where it first appears.
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  // Insertion into `seen` copies the string, so moving it afterward is fine.
  for (std::string& candidate : candidates) {
    if (seen.insert(candidate).second) {
      names.push_back(std::move(candidate));
    }
  }
  return names;
}

void DialectManager::extractReferencingMetaFieldNames(std::vector<std::string>& names) const {
  for (const MetaBlock& meta : metas) {
    for (const auto* fields : {&meta.optionalFields, &meta.requiredFields}) {
      for (const Field& field : *fields) {
        if (!field.references.empty()) {
          names.push_back(field.name);
        }
      }
    }
  }
}

const std::vector<Reference>& DialectManager::getPossibleReferencesByTypeName(const std::string& typeName) const {
  // Static, so the returned reference stays valid for an unknown name.
  static const std::vector<Reference> none;
  const auto found = referencesByTypeName.find(typeName);
  return found == referencesByTypeName.end() ? none : found->second;
}

const std::vector<std::string>& DialectManager::getReferencedMetaKeys(const std::string& typeName) const {
  static const std::vector<std::string> none;
  const auto found = metaKeysByTypeName.find(typeName);
  return found == metaKeysByTypeName.end() ? none : found->second;
}

bool DialectManager::isReferencedMetaKey(const std::string& metaKey) const {
  return referencedMetaKeys.contains(metaKey);
}

template <typename Element>
std::string DialectManager::scanForDescriptionByName(const std::vector<std::shared_ptr<Element>>& elements,
                                                     const std::string& name) {
  for (const auto& element : elements) {
    // The first element with the name wins.
    if (element->getName() == name) {
      return element->getDescription();
    }
  }
  return {};
}

std::string DialectManager::getDescription(const std::string& nodeType, const std::string& name) const {
  if (!dialect) {
    return {};
  }
  // Document parts, kobjects and the three environment node types each draw from their own list;
  // any other node type gets an empty description.
  if (nodeType == "document_part_type") {
    return scanForDescriptionByName(dialect->documentParts, name);
  }
  if (nodeType == "kobject_type") {
    return scanForDescriptionByName(dialect->kobjects, name);
  }
  if (nodeType == "outer_environment_type" || nodeType == "short_inner_environment_type" ||
      nodeType == "verbose_inner_environment_type") {
    return scanForDescriptionByName(dialect->environments, name);
  }
  return {};
}

std::string DialectManager::getReferenceDescription(const std::string& typeName) const {
  if (!dialect) return {};
  if (typeName == "#") return dialect->hashShorthand ? dialect->hashShorthand->description : std::string();
  if (typeName == "@") return dialect->atShorthand ? dialect->atShorthand->description : std::string();
  // Any other name is looked up among the environments, and is empty when none has it.
  return scanForDescriptionByName(dialect->environments, typeName);
}
