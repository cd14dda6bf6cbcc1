#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dialect/DialectManager.h"
#include "index/IndexedDocument.h"
#include "workspace/KobuProject.h"

// Everything the features read: the dialect, the projects, and every loaded
// document, kept in step with the editor and the disk.
//
// One object stands for each document, held by every project it belongs to:
// each project folder above it, nested ones included, or else a fall-back
// project. Documents are found by key: the percent-decoded path of a URI with
// ASCII capitals lowered. Every document keeps its true path, which is what
// the engine reads files from and builds URIs of.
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
  // Loads a document that is not loaded yet into the projects it belongs to.
  void openDocument(const std::string& uri);
  // Takes the content of the text.
  void documentDidChange(const std::string& uri, std::string& text);
  // Moves the documents and returns the (old path, new path) of each moved.
  std::vector<std::pair<std::string, std::string>> renameFiles(
      const std::vector<std::pair<std::string, std::string>>& renames);
  void didDeleteFiles(const std::vector<std::string>& uris);

  IndexedDocument* getDocumentByUri(const std::string& uri) const;
  // The document with its syntax tree, meta blocks and comment lines, for the
  // features that read them; null when no project holds the document.
  const KobuDocument* parsedDocument(const std::string& uri);
  IndexedDocument* getDocument(const std::string& key) const;
  // The nearest project that holds the document: nested project folders
  // before the folders that hold them, fall-back projects last.
  KobuProject* getProjectByDocument(const IndexedDocument* document) const;

  static std::vector<std::filesystem::path> findProjectFolders(const std::filesystem::path& root);
  static std::set<std::filesystem::path> findAllKobFiles(const std::filesystem::path& root);

 private:
  // Takes the document into the store and into the projects of its path:
  // every project folder above it, or else the first fall-back project.
  IndexedDocument& place(std::unique_ptr<IndexedDocument> document);
  void unload(IndexedDocument* document);
  std::vector<KobuProject*> projectsHolding(const IndexedDocument& document) const;
  void addProject(std::unique_ptr<KobuProject> project, const std::string& rootKey);

  DialectManager dialectManager;
  std::unordered_map<std::string, std::unique_ptr<IndexedDocument>> documents;
  // In scan order: folder projects (deeper folders first), then fall-backs.
  std::vector<std::unique_ptr<KobuProject>> projects;
  // The loaded workspace roots (true paths) and the projects each load made.
  std::vector<std::filesystem::path> workspaceRoots;
  std::map<std::string, std::vector<const KobuProject*>> projectsByRoot;
};
