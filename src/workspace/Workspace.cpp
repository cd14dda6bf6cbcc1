#include "workspace/Workspace.h"

#include <algorithm>
#include <system_error>

#include "base/utils.h"

namespace fs = std::filesystem;

namespace {

// The path without "." or ".." components or a trailing separator.
fs::path normalized(const fs::path& path) {
  fs::path result = path.lexically_normal();
  if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) {
    result = result.parent_path();
  }
  return result;
}

}  // namespace

void Workspace::setDialect(const std::string& path) {
  dialectManager.loadDialect(path);
  for (const auto& project : projects) project->index().reindex();
}

void Workspace::loadWorkspace(const std::string& rootUri) {
  const fs::path root = normalized(utils::uriToPath(rootUri));
  const std::string rootKey = utils::pathKey(root);

  // Everything is read before anything is replaced, so that a failing walk
  // leaves the workspace as it was.
  std::vector<std::unique_ptr<KobuProject>> loaded;
  for (const fs::path& projectFolder : findProjectFolders(root)) {
    loaded.push_back(std::make_unique<KobuProject>(projectFolder, dialectManager));
  }
  std::vector<std::unique_ptr<IndexedDocument>> read;
  for (const fs::path& path : findAllKobFiles(root)) read.push_back(std::make_unique<IndexedDocument>(path));

  // The earlier load of this root goes, and with it every document that only
  // its projects held.
  std::vector<IndexedDocument*> released;
  const auto earlier = projectsByRoot.find(rootKey);
  if (earlier != projectsByRoot.end()) {
    std::erase_if(projects, [&](const std::unique_ptr<KobuProject>& project) {
      if (std::find(earlier->second.begin(), earlier->second.end(), project.get()) == earlier->second.end()) {
        return false;
      }
      for (const IndexedDocument* document : project->index().documents()) {
        released.push_back(const_cast<IndexedDocument*>(document));
      }
      return true;
    });
    projectsByRoot.erase(earlier);
  }

  auto fallBack = std::make_unique<KobuProject>(std::nullopt, dialectManager);
  for (std::unique_ptr<IndexedDocument>& document : read) {
    IndexedDocument* held = getDocument(utils::pathKey(document->path()));
    const std::vector<KobuProject*> holders = held == nullptr ? std::vector<KobuProject*>{} : projectsHolding(*held);
    if (held == nullptr) {
      held = document.get();
      documents.emplace(utils::pathKey(held->path()), std::move(document));
    } else {
      // Projects of other roots hold it too: they see what the disk holds now.
      for (KobuProject* project : holders) project->index().erase(*held);
      held->takeContentOf(*document);
      for (KobuProject* project : holders) project->index().insert(*held);
    }
    bool covered = false;
    for (const auto& project : loaded) {
      if (project->covers(held->path())) {
        project->index().insert(*held);
        covered = true;
      }
    }
    if (!covered && holders.empty()) fallBack->index().insert(*held);
  }
  loaded.push_back(std::move(fallBack));

  for (auto& project : loaded) addProject(std::move(project), rootKey);
  for (IndexedDocument* document : released) {
    if (projectsHolding(*document).empty()) documents.erase(utils::pathKey(document->path()));
  }
  workspaceRoots.erase(std::remove(workspaceRoots.begin(), workspaceRoots.end(), root), workspaceRoots.end());
  workspaceRoots.push_back(root);
}

void Workspace::addProject(std::unique_ptr<KobuProject> project, const std::string& rootKey) {
  projectsByRoot[rootKey].push_back(project.get());
  // Folder projects before fall-backs, and a nested folder before the folders
  // that hold it, so that a scan answers with the nearest project.
  const auto position = std::find_if(projects.begin(), projects.end(), [&](const auto& existing) {
    if (!project->folder()) return false;
    return !existing->folder() || *existing->folder() < *project->folder();
  });
  projects.insert(position, std::move(project));
}

std::vector<fs::path> Workspace::findProjectFolders(const fs::path& root) {
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename() == "Kobfile" && entry.is_regular_file()) folders.push_back(entry.path().parent_path());
  }
  return folders;
}

std::set<fs::path> Workspace::findAllKobFiles(const fs::path& root) {
  std::set<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(root, error)) return files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".kob" && entry.is_regular_file()) files.insert(entry.path());
  }
  return files;
}

void Workspace::documentDidChange(const std::string& uri, std::string& text) {
  IndexedDocument* document = getDocumentByUri(uri);
  if (document == nullptr) return;
  const std::vector<KobuProject*> holders = projectsHolding(*document);
  for (KobuProject* project : holders) project->index().erase(*document);
  document->update(text);
  for (KobuProject* project : holders) project->index().insert(*document);
}

void Workspace::openDocument(const std::string& uri) {
  if (getDocumentByUri(uri) != nullptr || projects.empty()) return;
  place(std::make_unique<IndexedDocument>(utils::uriToPath(uri)));
}

IndexedDocument& Workspace::place(std::unique_ptr<IndexedDocument> document) {
  IndexedDocument& placed = *document;
  unload(getDocument(utils::pathKey(placed.path())));
  documents.emplace(utils::pathKey(placed.path()), std::move(document));
  bool covered = false;
  for (const auto& project : projects) {
    if (project->covers(placed.path())) {
      project->index().insert(placed);
      covered = true;
    }
  }
  if (!covered) {
    const auto fallBack = std::find_if(projects.begin(), projects.end(), [](const auto& p) { return !p->folder(); });
    if (fallBack != projects.end()) (*fallBack)->index().insert(placed);
  }
  return placed;
}

std::vector<std::pair<std::string, std::string>> Workspace::renameFiles(
    const std::vector<std::pair<std::string, std::string>>& renames) {
  std::vector<std::pair<std::string, std::string>> renamedPaths;
  for (const auto& [oldUri, newUri] : renames) {
    const std::string oldKey = utils::uriToPathString(oldUri);
    const std::string newKey = utils::uriToPathString(newUri);
    if (!utils::endsWith(oldKey, ".kob")) continue;
    IndexedDocument* document = getDocument(oldKey);
    if (!utils::endsWith(newKey, ".kob")) {
      // No longer a document.
      unload(document);
      continue;
    }
    if (document == nullptr) continue;
    const fs::path oldPath = document->path();
    const fs::path newPath = utils::uriToPath(newUri);
    for (KobuProject* project : projectsHolding(*document)) project->index().erase(*document);
    std::unique_ptr<IndexedDocument> moved = std::move(documents.at(oldKey));
    documents.erase(oldKey);
    moved->moveTo(newPath);
    place(std::move(moved));
    renamedPaths.emplace_back(oldPath.string(), newPath.string());
  }
  return renamedPaths;
}

void Workspace::didDeleteFiles(const std::vector<std::string>& uris) {
  for (const std::string& uri : uris) unload(getDocumentByUri(uri));
}

void Workspace::unload(IndexedDocument* document) {
  if (document == nullptr) return;
  for (KobuProject* project : projectsHolding(*document)) project->index().erase(*document);
  documents.erase(utils::pathKey(document->path()));
}

std::vector<KobuProject*> Workspace::projectsHolding(const IndexedDocument& document) const {
  std::vector<KobuProject*> holders;
  for (const auto& project : projects) {
    if (project->index().contains(document)) holders.push_back(project.get());
  }
  return holders;
}

IndexedDocument* Workspace::getDocumentByUri(const std::string& uri) const {
  return getDocument(utils::uriToPathString(uri));
}

const KobuDocument* Workspace::parsedDocument(const std::string& uri) {
  const IndexedDocument* document = getDocumentByUri(uri);
  return document == nullptr ? nullptr : &document->document();
}

IndexedDocument* Workspace::getDocument(const std::string& key) const {
  const auto found = documents.find(key);
  return found == documents.end() ? nullptr : found->second.get();
}

KobuProject* Workspace::getProjectByDocument(const IndexedDocument* document) const {
  if (document == nullptr) return nullptr;
  for (const auto& project : projects) {
    if (project->index().contains(*document)) return project.get();
  }
  return nullptr;
}
