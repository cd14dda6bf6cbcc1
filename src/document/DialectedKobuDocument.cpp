/*
 * Indexes the values of meta-block fields that the dialect marks as reference targets, and finds
 * them and the places referring to them. Construction and every updateSource rebuild the index
 * after the parse, so its MetaContext pointers and nodes belong to the current parse. index walks
 * each referencing type name's possible references over all meta blocks; the lookups only read the
 * two maps.
 */
#include "document/DialectedKobuDocument.h"

#include <algorithm>
#include <cstring>

#include "base/NodeQuery.h"
#include "base/utils.h"
#include "dialect/DialectManager.h"

extern "C" const TSLanguage* tree_sitter_yaml();

// Captures the whole short inner environment, whose body is taken out later, and the two verbose
// label ends.
const std::string DialectedKobuDocument::referencesQueryString =
    "\n(short_inner_environment) @type\n(verbose_inner_environment_hash_end) @type\n"
    "(verbose_inner_environment_at_end) @type\n";

namespace {

// Calls visit(key node, value node) for every field of the meta block, in
// document order.
template <typename Visit>
void forEachField(const TSQuery* fieldQuery, const MetaContext& context, Visit&& visit) {
  TSQueryCursorPtr cursor(ts_query_cursor_new());
  ts_query_cursor_exec(cursor.get(), fieldQuery, ts_tree_root_node(context.tree.get()));
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) {
    // Matches for which fieldOf yields no key and value are skipped.
    if (const auto field = MetaContext::fieldOf(fieldQuery, match)) visit(field->first, field->second);
  }
}

bool anyHasMetaKey(const std::vector<Reference>& references, const std::string& metaKey) {
  return std::any_of(references.begin(), references.end(),
                     [&](const Reference& reference) { return reference.metaKey == metaKey; });
}

}  // namespace

DialectedKobuDocument::DialectedKobuDocument(const std::filesystem::path& path, const DialectManager& dialect)
    : KobuDocument(path), dialect(&dialect) {
  prepareQueries();
  index();
}

void DialectedKobuDocument::updateSource(std::string& text) {
  KobuDocument::updateSource(text);
  index();
}

void DialectedKobuDocument::prepareQueries() {
  // Function-local statics are built once, on first construction, and each document keeps only raw
  // pointers to them.
  static const TSQueryPtr sharedFieldQuery =
      utils::compileQuery(tree_sitter_yaml(), "fieldQuery", MetaContext::metaFieldQueryString);
  static const NodeQuery sharedReferencesQuery("referencesQuery", referencesQueryString);
  fieldQuery = sharedFieldQuery.get();
  referencesQuery = &sharedReferencesQuery;
}

void DialectedKobuDocument::index() {
  // Both maps are cleared first so nothing from an earlier parse or dialect survives.
  referencablesByTypeName.clear();
  referencablesByReference.clear();
  for (const std::string& typeName : dialect->getReferencingTypeNames()) {
    std::vector<Referencable>& byTypeName = referencablesByTypeName[typeName];
    for (const Reference& reference : dialect->getPossibleReferencesByTypeName(typeName)) {
      // operator[] creates the entry even when no meta block matches, so every reference of the
      // dialect has a map, possibly empty.
      std::unordered_map<std::string, Referencable>& values = referencablesByReference[reference];
      for (const std::unique_ptr<MetaContext>& context : metaBlocks) {
        if (!reference.structureType.empty() && reference.structureType != context->parentType) continue;
        if (!reference.structureName.empty() && reference.structureName != context->structureName) continue;
        forEachField(fieldQuery, *context, [&](TSNode key, TSNode value) {
          if (getMetaNodeText(context.get(), key) != reference.metaKey) return;
          // byTypeName keeps every occurrence, duplicates included, while the per-reference map
          // keeps one per value text, and insert_or_assign lets the last meta block in order win.
          byTypeName.emplace_back(context.get(), value);
          values.insert_or_assign(getMetaNodeText(context.get(), value), Referencable(context.get(), value));
        });
      }
    }
  }
}

std::vector<DialectedKobuDocument::Referencable> DialectedKobuDocument::getReferencablesBy(
    const std::string& typeName) const {
  const std::vector<std::string>& names = dialect->getReferencingTypeNames();
  // The dialect's current list is checked first, so a name it does not list yields nothing even if
  // the index still holds one.
  if (std::find(names.begin(), names.end(), typeName) == names.end()) return {};
  const auto found = referencablesByTypeName.find(typeName);
  if (found == referencablesByTypeName.end()) return {};
  return found->second;
}

std::optional<DialectedKobuDocument::Referencable> DialectedKobuDocument::findReferencable(
    const std::vector<Reference>& references, const std::string& value) const {
  // References are tried in the given order and those absent from the index are skipped, so the
  // first holding the value wins.
  for (const Reference& reference : references) {
    const auto values = referencablesByReference.find(reference);
    if (values == referencablesByReference.end()) continue;
    const auto found = values->second.find(value);
    if (found != values->second.end()) return found->second;
  }
  return std::nullopt;
}

std::vector<Location> DialectedKobuDocument::findLocationsOfReferences(const Reference& reference,
                                                                       const std::string& value) const {
  const std::string uri = utils::pathToUri(documentPath);
  // A place counts when its type name has any possible reference with the same meta key, whatever
  // that reference's structure restrictions.
  const auto refersToTarget = [&](const std::string& typeName) {
    return anyHasMetaKey(dialect->getPossibleReferencesByTypeName(typeName), reference.metaKey);
  };
  std::vector<Location> locations;

  for (const std::unique_ptr<MetaContext>& context : metaBlocks) {
    forEachField(fieldQuery, *context, [&](TSNode key, TSNode valueNode) {
      if (getMetaNodeText(context.get(), valueNode) != value) return;
      if (!refersToTarget(getMetaNodeText(context.get(), key))) return;
      // The context's lineOffset is passed because the value node's position belongs to the meta
      // block's own YAML tree.
      locations.emplace_back(uri, rangeOf(valueNode, context->lineOffset));
    });
  }

  referencesQuery->forEach(ts_tree_root_node(tree.get()), [&](TSNode node, const std::string&, TSNode) {
    const char* type = ts_node_type(node);
    if (std::strcmp(type, "short_inner_environment") == 0) {
      const std::optional<TSNode> body = utils::getChild(node, "short_inner_environment_body");
      // A short inner environment without a body child is skipped.
      if (body && getNodeText(*body) == value && refersToTarget(childText(node, "short_inner_environment_type"))) {
        locations.emplace_back(uri, rangeOf(*body));
      }
    } else if (getNodeText(node) == value) {
      const bool hash = std::strcmp(type, "verbose_inner_environment_hash_end") == 0;
      // The labels are looked up under the type names "#" and "@".
      if (refersToTarget(hash ? "#" : "@")) locations.emplace_back(uri, rangeOf(node));
    }
    return true;
  });
  return locations;
}
