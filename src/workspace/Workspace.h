#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dialect/DialectManager.h"
#include "document/Parser.h"
#include "index/IndexedDocument.h"
#include "workspace/KobuProject.h"

// Everything the features read: the dialect, the projects, and every loaded
// document, kept in step with the editor and the disk.
//
// One object stands for each document, held by every project it belongs to:
// each project folder above it, nested ones included, or else a fall-back
// project. Documents are found by key, the normalized path of their file
// (case kept), whatever spelling of it a URI uses.
class Workspace {
 public:
  Workspace() = default;

  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Loads the dialect file and indexes every loaded document with it; a
  // failure leaves the dialect and the documents as they were.
  void setDialect(const std::string& path);
  const DialectManager& dialect() const { return dialectManager; }
  // Counts the dialects loaded: what is kept from a dialect is read again
  // when it changes.
  uint64_t dialectVersion() const { return dialectLoads; }

  // Loads every project under the root. Loading a root again replaces what
  // its earlier load made; another root is added beside it. What cannot be
  // loaded is skipped and named in the load's warnings; a root that cannot be
  // read as a folder throws std::runtime_error and changes nothing.
  //
  // The progress, when given, hears how many of how many documents have been
  // read, on the calling thread, now and then while the load goes on.
  using LoadProgress = std::function<void(size_t done, size_t total)>;
  // Without `descend`, only the documents directly in the root are loaded,
  // into one project, as for a file opened outside every project.
  void loadWorkspace(const std::string& rootUri, const LoadProgress& progress = {}, bool descend = true);
  // The folders and files the last load skipped, each named with the reason.
  const std::vector<std::string>& loadWarnings() const { return warnings; }
  // Opens a document, loading it into the projects it belongs to when it is
  // not loaded yet: empty when its file is missing or unreadable (a new
  // buffer), and not at all when its path holds no document (a folder, a
  // device, a huge file).
  void openDocument(const std::string& uri);
  // Takes the content of the text; the document is open from then on.
  void documentDidChange(const std::string& uri, std::string& text);
  // Applies the edits in order, as KobuDocument::applyEdits does, and brings
  // the document's entries in the indexes up to date; the document is open
  // from then on. An edit out of range throws and changes nothing.
  void documentDidEdit(const std::string& uri, const std::vector<TextEdit>& edits);
  // The editor no longer holds the document: it follows its file again, and
  // is unloaded when the file no longer holds a document (a new buffer
  // closed unsaved).
  void closeDocument(const std::string& uri);
  // Moves the documents as one simultaneous move: each pair's old path names
  // the document that was there before the call, or, when none was or it has
  // already moved, the one an earlier pair moved there. A document renamed to
  // a name that is no document is unloaded. Returns the (old path, new path)
  // of each document moved, in the order of its first pair.
  std::vector<std::pair<std::string, std::string>> renameFiles(
      const std::vector<std::pair<std::string, std::string>>& renames);
  // What renameFiles would do with the pairs, without doing it: each document
  // that would move or be unloaded, in the order of its first pair, with its
  // new path (none when it would be unloaded).
  struct Move {
    IndexedDocument* document;
    std::filesystem::path from;
    std::optional<std::filesystem::path> to;
  };
  std::vector<Move> plannedMoves(const std::vector<std::pair<std::string, std::string>>& renames) const;
  void didDeleteFiles(const std::vector<std::string>& uris);

  // Unloads what loading the root made: its projects, and the documents that
  // no other root's project holds (an open one stays, in a fall-back project,
  // while one is left).
  void unloadWorkspace(const std::string& rootUri);
  // A document's file was created or changed on disk. A closed document is
  // read again, and unloaded when its file no longer holds a document; a
  // new one under a loaded root joins its projects. An open document follows
  // its editor's buffer and is left alone. Returns whether a loaded document
  // changed.
  bool fileChanged(const std::string& uri);
  // A document's file was deleted on disk: a closed document is unloaded, an
  // open one stays as its editor holds it. Returns whether one was unloaded.
  bool fileDeleted(const std::string& uri);
  // A project file ("Kobfile") appeared or went: the folder becomes a project
  // of its own, or stops being one, and each document under it moves to the
  // projects it now belongs to. Returns whether the projects changed.
  bool projectFileCreated(const std::string& uri);
  bool projectFileDeleted(const std::string& uri);

  IndexedDocument* getDocumentByUri(const std::string& uri) const;
  IndexedDocument* getDocument(const std::string& key) const;
  // The document with its syntax tree, meta blocks and comment lines, for the
  // features that read them; null when no project holds the document. A
  // closed document's syntax is parsed again when it was dropped, and kept
  // while it is among the last four closed documents read: a request may
  // read that many at once.
  const KobuDocument* parsedDocument(const std::string& uri);
  // The nearest project that holds the document: nested project folders
  // before the folders that hold them, fall-back projects last.
  KobuProject* getProjectByDocument(const IndexedDocument* document) const;
  // Every project, in that order.
  const std::vector<std::unique_ptr<KobuProject>>& allProjects() const { return projects; }

 private:
  // Takes the document into the store and into the projects of its path:
  // every project folder above it, or else the first fall-back project.
  void place(std::unique_ptr<IndexedDocument> document);
  void unload(IndexedDocument* document);
  std::vector<KobuProject*> projectsHolding(const IndexedDocument& document) const;
  void addProject(std::unique_ptr<KobuProject> project, const std::string& rootKey);
  // The key of the loaded root that holds the path, outside hidden folders;
  // empty when there is none.
  std::string rootKeyOf(const std::filesystem::path& path) const;
  // The fall-back project of the root that holds the path, else the first.
  KobuProject* fallBackFor(const std::filesystem::path& path) const;
  // Puts a document no project holds any more into a fall-back project when
  // it is open or its root still holds it, or unloads it.
  void rehome(IndexedDocument* document);
  // Keeps the syntax of the closed document among the few read last.
  void keepSyntaxOf(const IndexedDocument& document);

  DialectManager dialectManager;
  uint64_t dialectLoads = 0;
  // Parses on the host's thread.
  Parser parser;
  std::unordered_map<std::string, std::unique_ptr<IndexedDocument>> documents;
  // In scan order: folder projects (deeper folders first), then fall-backs.
  std::vector<std::unique_ptr<KobuProject>> projects;
  // The loaded workspace roots and the projects each load made.
  std::vector<std::filesystem::path> workspaceRoots;
  std::map<std::string, std::vector<const KobuProject*>> projectsByRoot;
  std::vector<std::string> warnings;
  // The keys of the closed documents whose syntax is kept, the latest read last.
  std::vector<std::string> recentlyParsed;
};
