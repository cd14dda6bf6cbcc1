#include "components/Navigator.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>

#include "base/utils.h"
#include "index/IndexedDocument.h"
#include "workspace/Workspace.h"

// Everything is read from the index: the component compiles no queries.
const Component::QueryTable Navigator::queryStringsByName = {};

namespace fs = std::filesystem;

namespace {

Location emptyLocation() { return Location("", Range(Position(0, 0), Position(0, 0))); }

TSPoint pointOf(const IndexedDocument& document, const Position& position) {
  return document.mapping().utf16ToUtf8(position.line, position.character);
}

}  // namespace

Navigator::Navigator(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Navigator::getQueryStringByName() const { return queryStringsByName; }

Location Navigator::goToDefinition(const DefinitionParams& params) {
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return emptyLocation();
  const TSPoint point = pointOf(*document, params.position);
  const DocumentSlab& slab = document->slab();
  if (const IncludeSite* include = slab.includeAt(point)) return navigateToFile(*document, include->fileName);
  if (const InlineSite* site = slab.inlineAt(point)) return findReference(*document, site->typeName, site->value);
  if (slab.metaBlockAt(point) != nullptr) {
    const FieldSite* field = slab.fieldAt(point);
    return field == nullptr ? emptyLocation() : findReference(*document, field->key, field->value);
  }
  return emptyLocation();
}

Location Navigator::navigateToFile(const IndexedDocument& document, const std::string& fileName) const {
  // A missing file fails with the file system's error.
  const fs::path target = fs::canonical(document.path().parent_path() / fileName);
  return Location(utils::pathToUri(target), Range(Position(0, 0), Position(0, 0)));
}

Location Navigator::findReference(const IndexedDocument& document, const std::string& typeName,
                                  const std::string& value) const {
  const KobuProject* project = workspace.getProjectByDocument(&document);
  const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
  if (project == nullptr || references.empty()) return emptyLocation();
  const std::optional<Declaration> found = project->index().definition(references, value);
  if (!found) return emptyLocation();
  return Location(found->document->uri(), found->field->valueRange);
}

const FieldSite* Navigator::fieldAt(const IndexedDocument& document, const Position& position) const {
  const TSPoint point = pointOf(document, position);
  return document.slab().metaBlockAt(point) == nullptr ? nullptr : document.slab().fieldAt(point);
}

std::vector<Location> Navigator::references(const ReferenceParams& params) {
  std::vector<Location> locations;
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const FieldSite* field = document == nullptr ? nullptr : fieldAt(*document, params.position);
  if (field == nullptr || field->key.empty()) return locations;
  const KobuProject* project = workspace.getProjectByDocument(document);
  if (project == nullptr) return locations;

  const std::vector<Reference>& declared = workspace.dialect().references;
  const bool isTarget = std::any_of(declared.begin(), declared.end(),
                                    [&](const Reference& reference) { return reference.metaKey == field->key; });
  const std::vector<Use> uses = project->index().uses(field->key, field->value);
  locations.reserve(uses.size() + 1);
  if (params.include_declaration && isTarget) locations.emplace_back(document->uri(), field->valueRange);
  for (const Use& use : uses) locations.emplace_back(use.document->uri(), use.range());
  return locations;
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
  // Every include, in any project, that names a moved document's old path as
  // written, found through the index by that path; one lookup per move.
  std::vector<const IndexedDocument*> includers;
  std::unordered_map<const IndexedDocument*, std::vector<TextEdit>> edits;
  std::unordered_map<std::string, fs::path> resolvedFolders;
  for (const auto& [oldPath, newPath] : renamedPaths) {
    std::error_code error;
    const fs::path target = fs::weakly_canonical(newPath, error);
    if (error) continue;
    std::set<const IncludeSite*> found;
    for (const auto& project : workspace.allProjects()) {
      for (const Inclusion& inclusion : project->index().includers(utils::pathKey(oldPath))) {
        if (!found.insert(inclusion.include).second) continue;
        const fs::path folder = inclusion.document->path().parent_path();
        auto base = resolvedFolders.find(folder.string());
        if (base == resolvedFolders.end()) {
          base = resolvedFolders.emplace(folder.string(), fs::weakly_canonical(folder, error)).first;
        }
        if (error) continue;
        std::vector<TextEdit>& documentEdits = edits[inclusion.document];
        if (documentEdits.empty()) includers.push_back(inclusion.document);
        documentEdits.emplace_back(inclusion.include->range, target.lexically_relative(base->second).generic_string());
      }
    }
  }
  WorkspaceEdit edit;
  for (const IndexedDocument* includer : includers) {
    for (const TextEdit& change : edits.at(includer)) edit.add_change(includer->uri(), change);
  }
  return edit;
}
