#include "components/Navigator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/utils.h"
#include "dialect/DialectManager.h"
#include "document/DialectedKobuDocument.h"
#include "workspace/KobuProject.h"
#include "workspace/Workspace.h"

const std::string Navigator::metaFieldQuery = "metaFieldQuery";
const std::string Navigator::goToDefinitionQuery = "goToDefinitionQuery";
const std::string Navigator::findReferencesQuery = "findReferencesQuery";
const std::string Navigator::filenameQuery = "filenameQuery";

const Component::QueryTable Navigator::queryStringsByName = {
    {metaFieldQuery, {tree_sitter_yaml(), MetaContext::metaFieldQueryString}},
    {goToDefinitionQuery,
     {tree_sitter_kobu(),
      "\n(filename) @type\n(short_inner_environment) @type\n(verbose_inner_environment_hash_end) @type\n"
      "(verbose_inner_environment_at_end) @type\n(meta_block) @type\n"}},
    {findReferencesQuery, {tree_sitter_kobu(), "\n(meta_block) @type\n"}},
    {filenameQuery, {tree_sitter_kobu(), "(filename) @filename"}},
};

namespace fs = std::filesystem;

namespace {

Location emptyLocation() { return Location("", Range(Position(0, 0), Position(0, 0))); }

// Whether two paths name the same file. Files that exist are compared as the
// file system resolves them; otherwise (a file already moved away, or not yet
// moved here) as far as their folders resolve, so that a rename gives the same
// answer before and after the files move on disk.
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) {
    const fs::path canonicalA = fs::canonical(a, error);
    if (error) return false;
    const fs::path canonicalB = fs::canonical(b, error);
    return !error && canonicalA == canonicalB;
  }
  const fs::path weakA = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path weakB = fs::weakly_canonical(b, error);
  return !error && weakA == weakB;
}

}  // namespace

Navigator::Navigator(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Navigator::getQueryStringByName() const { return queryStringsByName; }

Location Navigator::goToDefinition(const DefinitionParams& params) {
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return emptyLocation();
  const std::optional<TSNode> node = document->nodeAt(kobuQuery(goToDefinitionQuery), params.position);
  if (!node) return emptyLocation();
  const char* type = ts_node_type(*node);
  if (std::strcmp(type, "filename") == 0) return navigateToFile(params, document->getNodeText(*node));
  if (std::strcmp(type, "meta_block") == 0) return resolveMetaBlockReference(params);
  if (std::strcmp(type, "short_inner_environment") == 0) return resolveShortInnerEnvironmentReference(params, *node);
  if (std::strcmp(type, "verbose_inner_environment_at_end") == 0) return resolveShorthandReference("@", params, *node);
  if (std::strcmp(type, "verbose_inner_environment_hash_end") == 0) {
    return resolveShorthandReference("#", params, *node);
  }
  return emptyLocation();
}

Location Navigator::navigateToFile(const DefinitionParams& params, const std::string& fileName) {
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return emptyLocation();
  // A missing file fails with the file system's error.
  const fs::path target = fs::canonical(document->documentPath.parent_path() / fileName);
  return Location(utils::pathToUri(target), Range(Position(0, 0), Position(0, 0)));
}

Location Navigator::resolveShortInnerEnvironmentReference(const DefinitionParams& params, TSNode node) {
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return emptyLocation();
  const std::string typeName = document->childText(node, "short_inner_environment_type");
  const std::string value = document->childText(node, "short_inner_environment_body");
  return findReference(params, workspace.dialect().getPossibleReferencesByTypeName(typeName), value);
}

Location Navigator::resolveShorthandReference(const std::string& sign, const DefinitionParams& params, TSNode label) {
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return emptyLocation();
  return findReference(params, workspace.dialect().getPossibleReferencesByTypeName(sign), document->getNodeText(label));
}

Location Navigator::resolveMetaBlockReference(const DefinitionParams& params) {
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const std::optional<MetaField> field = extractMetaFieldKeyValue(params.text_document, params.position);
  if (document == nullptr || !field) return emptyLocation();
  const std::string key = document->getMetaNodeText(field->context, field->key);
  const std::string value = document->getMetaNodeText(field->context, field->value);
  return findReference(params, workspace.dialect().getPossibleReferencesByTypeName(key), value);
}

Location Navigator::findReference(const DefinitionParams& params, const std::vector<Reference>& references,
                                  const std::string& value) {
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const KobuProject* project = workspace.getProjectByDocument(document);
  if (project == nullptr || references.empty()) return emptyLocation();
  for (const DialectedKobuDocument* candidate : project->getAllDocuments()) {
    const auto found = candidate->findReferencable(references, value);
    if (!found) continue;
    const auto& [context, node] = *found;
    return Location(utils::pathToUri(candidate->documentPath), candidate->rangeOf(node, context->lineOffset));
  }
  return emptyLocation();
}

std::optional<Navigator::MetaField> Navigator::extractMetaFieldKeyValue(const TextDocumentIdentifier& identifier,
                                                                        const Position& position) {
  const KobuDocument* document = workspace.getDocumentByUri(identifier.uri);
  if (document == nullptr) return std::nullopt;
  const TSPoint point = document->utfMappings->utf16ToUtf8(position.line, position.character);
  MetaContext* context = document->getMetaContextByLine(point.row);
  if (context == nullptr) return std::nullopt;
  const TSPoint relative{point.row - context->lineOffset, point.column};
  TSQueryCursorPtr cursor(ts_query_cursor_new());
  ts_query_cursor_set_point_range(cursor.get(), relative, TSPoint{relative.row, relative.column + 1});
  const TSQuery* fields = query(metaFieldQuery);
  ts_query_cursor_exec(cursor.get(), fields, ts_tree_root_node(context->tree.get()));
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) {
    if (const auto field = MetaContext::fieldOf(fields, match)) return MetaField{context, field->first, field->second};
  }
  return std::nullopt;
}

std::vector<Location> Navigator::references(const ReferenceParams& params) {
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return {};
  const std::optional<TSNode> node = document->nodeAt(kobuQuery(findReferencesQuery), params.position);
  if (!node || std::strcmp(ts_node_type(*node), "meta_block") != 0) return {};
  return findMetaBlockReferences(params);
}

std::vector<Location> Navigator::findMetaBlockReferences(const ReferenceParams& params) {
  std::vector<Location> locations;
  const KobuDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const std::optional<MetaField> field = extractMetaFieldKeyValue(params.text_document, params.position);
  if (document == nullptr || !field) return locations;
  const std::string key = document->getMetaNodeText(field->context, field->key);
  const std::string value = document->getMetaNodeText(field->context, field->value);
  if (key.empty()) return locations;

  const std::vector<Reference>& declared = workspace.dialect().references;
  const bool isTarget = std::any_of(declared.begin(), declared.end(),
                                    [&](const Reference& reference) { return reference.metaKey == key; });
  if (params.include_declaration && isTarget) {
    locations.emplace_back(utils::pathToUri(document->documentPath),
                           document->rangeOf(field->value, field->context->lineOffset));
  }
  searchProjectForReferences(locations, document, Reference(key, "", ""), value);
  return locations;
}

void Navigator::searchProjectForReferences(std::vector<Location>& locations, const KobuDocument* document,
                                           const Reference& target, const std::string& value) {
  const KobuProject* project = workspace.getProjectByDocument(document);
  if (project == nullptr) return;
  for (const DialectedKobuDocument* candidate : project->getAllDocuments()) {
    for (Location& location : candidate->findLocationsOfReferences(target, value)) {
      locations.push_back(std::move(location));
    }
  }
}

WorkspaceEdit Navigator::rename(const RenameParams& params) {
  WorkspaceEdit edit;
  for (const Location& location : references(ReferenceParams(params.text_document, params.position, true))) {
    edit.add_change(location.uri, TextEdit(location.range, params.new_name));
  }
  return edit;
}

WorkspaceEdit Navigator::refactorDocumentReferences(
    const std::vector<std::pair<std::string, std::string>>& renamedPaths) {
  WorkspaceEdit edit;
  for (const auto& renamed : renamedPaths) {
    const std::string& oldPath = renamed.first;
    const std::string& newPath = renamed.second;
    const KobuDocument* moved = workspace.getDocument(utils::pathKey(newPath));
    const KobuProject* project = workspace.getProjectByDocument(moved);
    if (project == nullptr) continue;
    std::error_code error;
    const fs::path target = fs::weakly_canonical(newPath, error);
    if (error) continue;
    for (const DialectedKobuDocument* includer : project->getAllDocuments()) {
      const fs::path folder = includer->documentPath.parent_path();
      kobuQuery(filenameQuery)
          .forEach(ts_tree_root_node(includer->tree.get()), [&](TSNode node, const std::string&, TSNode) {
            const fs::path written = includer->getNodeText(node);
            const fs::path resolved = written.has_root_directory() ? written : folder / written;
            if (!sameFile(resolved, oldPath)) return true;
            const fs::path base = fs::weakly_canonical(folder, error);
            if (error) return true;
            edit.add_change(utils::pathToUri(includer->documentPath),
                            TextEdit(includer->rangeOf(node), target.lexically_relative(base).generic_string()));
            return true;
          });
    }
  }
  return edit;
}
