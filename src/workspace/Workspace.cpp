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

bool contains(const fs::path& folder, const fs::path& path) {
  const fs::path relative = normalized(path).lexically_relative(normalized(folder));
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

void Workspace::setDialect(const std::string& path) {
  dialectManager.loadDialect(path);
  for (const auto& project : projects) {
    for (DialectedKobuDocument* document : project->getAllDocuments()) document->index();
  }
}

void Workspace::loadWorkspace(const std::string& rootUri) {
  const fs::path root = normalized(utils::uriToPath(rootUri));
  const std::string rootKey = utils::pathKey(root);

  // Everything is loaded before anything is replaced, so that a failing walk
  // leaves the workspace as it was.
  std::vector<std::unique_ptr<KobuProject>> loaded;
  for (const fs::path& projectFolder : findProjectFolders(root)) {
    loaded.push_back(std::make_unique<KobuProject>(projectFolder, dialectManager));
  }
  auto fallBack = std::make_unique<KobuProject>(dialectManager);
  const auto heldElsewhere = [&](const std::string& key) {
    for (const auto& project : loaded) {
      if (project->getDocument(key) != nullptr) return true;
    }
    const auto& replaced = projectsByRoot[rootKey];
    for (const auto& project : projects) {
      const bool isReplaced = std::find(replaced.begin(), replaced.end(), project.get()) != replaced.end();
      if (!isReplaced && project->getDocument(key) != nullptr) return true;
    }
    return false;
  };
  for (const fs::path& path : findAllKobFiles(root)) {
    const std::string key = utils::pathKey(path);
    if (fallBack->getDocument(key) == nullptr && !heldElsewhere(key)) fallBack->loadDocument(path);
  }
  loaded.push_back(std::move(fallBack));

  removeProjectsOf(rootKey);
  for (auto& project : loaded) addProject(std::move(project), rootKey);
  workspaceRoots.erase(std::remove(workspaceRoots.begin(), workspaceRoots.end(), root), workspaceRoots.end());
  workspaceRoots.push_back(root);
}

void Workspace::addProject(std::unique_ptr<KobuProject> project, const std::string& rootKey) {
  projectsByRoot[rootKey].push_back(project.get());
  // Folder projects before fall-backs, and a nested folder before the folders
  // that hold it, so that a scan answers with the nearest project.
  const auto position = std::find_if(projects.begin(), projects.end(), [&](const auto& existing) {
    if (!project->projectFolderPath) return false;
    return !existing->projectFolderPath || *existing->projectFolderPath < *project->projectFolderPath;
  });
  projects.insert(position, std::move(project));
}

void Workspace::removeProjectsOf(const std::string& rootKey) {
  const auto found = projectsByRoot.find(rootKey);
  if (found == projectsByRoot.end()) return;
  const std::vector<const KobuProject*> removed = std::move(found->second);
  projectsByRoot.erase(found);
  std::erase_if(projects, [&](const auto& project) {
    return std::find(removed.begin(), removed.end(), project.get()) != removed.end();
  });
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
  const std::string key = utils::uriToPathString(uri);
  // Nested project folders hold separate copies of a document; all of them
  // follow the editor.
  std::vector<DialectedKobuDocument*> copies;
  for (const auto& project : projects) {
    if (DialectedKobuDocument* document = project->getDocument(key)) copies.push_back(document);
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (i + 1 < copies.size()) {
      std::string copy = text;
      copies[i]->updateSource(copy);
    } else {
      copies[i]->updateSource(text);
    }
  }
}

void Workspace::openDocument(const std::string& uri) {
  if (getDocumentByUri(uri) != nullptr) return;
  KobuProject* project = getProject(findProjectFolder(uri));
  if (project == nullptr) project = getProject(std::nullopt);
  if (project != nullptr) project->loadDocument(utils::uriToPath(uri));
}

std::vector<std::pair<std::string, std::string>> Workspace::renameFiles(
    const std::vector<std::pair<std::string, std::string>>& renames) {
  std::vector<std::pair<std::string, std::string>> renamedPaths;
  for (const auto& [oldUri, newUri] : renames) {
    const std::string oldKey = utils::uriToPathString(oldUri);
    const std::string newKey = utils::uriToPathString(newUri);
    if (!utils::endsWith(oldKey, ".kob")) continue;
    if (!utils::endsWith(newKey, ".kob")) {
      // No longer a document.
      deleteDocument(getDocument(oldKey));
      continue;
    }
    DialectedKobuDocument* document = getDocument(oldKey);
    if (document == nullptr) continue;
    const std::shared_ptr<DialectedKobuDocument> moved = getProjectByDocument(document)->getDocumentShared(document);
    const fs::path oldPath = document->documentPath;
    const fs::path newPath = utils::uriToPath(newUri);
    KobuProject* newProject = getProject(findProjectFolder(newUri));
    if (newProject == nullptr) newProject = getProject(std::nullopt);
    if (newProject != nullptr) {
      // Copies that nested projects hold of the old file would go stale.
      deleteDocument(document);
      moved->documentPath = newPath;
      newProject->addDocument(moved);
    }
    renamedPaths.emplace_back(oldPath.string(), newPath.string());
  }
  return renamedPaths;
}

void Workspace::didDeleteFiles(const std::vector<std::string>& uris) {
  for (const std::string& uri : uris) deleteDocument(getDocumentByUri(uri));
}

void Workspace::deleteDocument(const KobuDocument* document) {
  if (document == nullptr) return;
  // The key first: removing the last holder destroys the document.
  const std::string key = utils::pathKey(document->documentPath);
  for (const auto& project : projects) project->documents.erase(key);
}

DialectedKobuDocument* Workspace::getDocumentByUri(const std::string& uri) const {
  return getDocument(utils::uriToPathString(uri));
}

DialectedKobuDocument* Workspace::getDocument(const std::string& key) const {
  for (const auto& project : projects) {
    if (DialectedKobuDocument* document = project->getDocument(key)) return document;
  }
  return nullptr;
}

KobuProject* Workspace::getProjectByDocument(const KobuDocument* document) const {
  if (document == nullptr) return nullptr;
  for (const auto& project : projects) {
    if (project->getDocument(document) != nullptr) return project.get();
  }
  return nullptr;
}

KobuProject* Workspace::getProject(const std::optional<fs::path>& projectFolder) const {
  for (const auto& project : projects) {
    if (!projectFolder && !project->projectFolderPath) return project.get();
    if (projectFolder && project->projectFolderPath &&
        normalized(*projectFolder) == normalized(*project->projectFolderPath)) {
      return project.get();
    }
  }
  return nullptr;
}

std::optional<fs::path> Workspace::findProjectFolder(const std::string& uri) const {
  const fs::path file = normalized(utils::uriToPath(uri));
  // The search ends at the outermost workspace root that holds the file; for
  // a file outside every root, at the latest root's parent or the top.
  std::optional<fs::path> stop;
  for (const fs::path& root : workspaceRoots) {
    if (contains(root, file) && (!stop || contains(root, *stop))) stop = root.parent_path();
  }
  if (!stop && !workspaceRoots.empty()) stop = workspaceRoots.back().parent_path();
  std::error_code error;
  for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
    if (stop && folder == *stop) return std::nullopt;
    if (folder == folder.parent_path()) return std::nullopt;
    if (fs::exists(folder / "Kobfile", error)) return folder;
  }
}
