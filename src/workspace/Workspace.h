#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dialect/DialectManager.h"
#include "workspace/KobuProject.h"

class KobuDocument;

// Everything the features read: the dialect, the projects and, through them,
// every loaded document, kept in step with the editor and the disk.
//
// Documents are found by key: the percent-decoded path of a URI with ASCII
// capitals lowered. Every document keeps its true path, which is what the
// engine reads files from and builds URIs of.
class Workspace {
 public:
  Workspace() = default;

  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Loads the dialect file and indexes every loaded document with it; a
  // failure leaves the dialect and the documents as they were.
  void setDialect(const std::string& path);
  const DialectManager& dialect() const { return dialectManager; }

  // Loads every project under the root. Loading a root again replaces what
  // its earlier load made; another root is added beside it.
  void loadWorkspace(const std::string& rootUri);
  void openDocument(const std::string& uri);
  // Takes the content of the text.
  void documentDidChange(const std::string& uri, std::string& text);
  // Moves the documents and returns the (old path, new path) of each moved.
  std::vector<std::pair<std::string, std::string>> renameFiles(
      const std::vector<std::pair<std::string, std::string>>& renames);
  void didDeleteFiles(const std::vector<std::string>& uris);

  // A scan of the projects stops at the first that answers, nested project
  // folders before the folders that hold them.
  DialectedKobuDocument* getDocumentByUri(const std::string& uri) const;
  DialectedKobuDocument* getDocument(const std::string& key) const;
  KobuProject* getProjectByDocument(const KobuDocument* document) const;
  // The project of the folder; for no folder, a fall-back project.
  KobuProject* getProject(const std::optional<std::filesystem::path>& folder) const;
  // The nearest folder holding a "Kobfile", looked for upward from the file
  // and no further than the workspace root that holds the file.
  std::optional<std::filesystem::path> findProjectFolder(const std::string& uri) const;

  static std::vector<std::filesystem::path> findProjectFolders(const std::filesystem::path& root);
  static std::set<std::filesystem::path> findAllKobFiles(const std::filesystem::path& root);

 private:
  void deleteDocument(const KobuDocument* document);
  void addProject(std::unique_ptr<KobuProject> project, const std::string& rootKey);
  void removeProjectsOf(const std::string& rootKey);

  DialectManager dialectManager;
  // In scan order: folder projects (deeper folders first), then fall-backs.
  std::vector<std::unique_ptr<KobuProject>> projects;
  // The loaded workspace roots (true paths) and the projects each load made.
  std::vector<std::filesystem::path> workspaceRoots;
  std::map<std::string, std::vector<const KobuProject*>> projectsByRoot;
};
