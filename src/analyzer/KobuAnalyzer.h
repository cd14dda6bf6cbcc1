#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/KobuProject.h"
#include "analyzer/Protocol.h"

class Completer;
class Folder;
class Highlighter;
class Hoverer;
class KobuDocument;
class Linter;
class Navigator;

// The engine's entry object. It owns the projects (and through them every
// loaded document) and the feature components, keeps the documents in step
// with the editor, answers the components' lookups and forwards each request
// to the component that serves it.
//
// Documents are found by key: the percent-decoded path of a URI with ASCII
// capitals lowered. Every document keeps its true path, which is what the
// engine reads files from and builds URIs of.
class KobuAnalyzer {
 public:
  KobuAnalyzer();
  ~KobuAnalyzer();

  KobuAnalyzer(const KobuAnalyzer&) = delete;
  KobuAnalyzer& operator=(const KobuAnalyzer&) = delete;

  void setDialect(const std::string& path);
  // Loads every project under the root. Loading a root again replaces what
  // its earlier load made; another root is added beside it.
  void loadWorkspace(const std::string& rootUri);

  std::string hover(const TextDocumentPositionParams& params);
  std::vector<uint32_t> semanticTokens(const TextDocumentIdentifier& identifier);
  Location goToDefinition(const DefinitionParams& params);
  std::vector<CompletionItem> complete(const CompletionParams& params);
  std::vector<Location> references(const ReferenceParams& params);
  WorkspaceEdit rename(const RenameParams& params);
  std::vector<FoldingRange> foldingRanges(const TextDocumentIdentifier& identifier);
  // Takes the content of the text.
  void documentDidChange(const TextDocumentIdentifier& identifier, std::string& text);
  void openDocument(const TextDocumentIdentifier& identifier);
  WorkspaceEdit renameFiles(const std::vector<std::pair<std::string, std::string>>& renames);
  void didDeleteFiles(const std::vector<std::string>& uris);
  std::vector<Diagnostic> diagnose(const TextDocumentIdentifier& identifier);
  void setTokenTypes(std::vector<std::string> types);
  void setTokenModifiers(std::vector<std::string> modifiers);

  // Lookups for the components; a scan of the projects stops at the first
  // that answers, nested project folders before the folders that hold them.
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
  void handleDocumentChange(const TextDocumentIdentifier& identifier, std::string& text);
  void deleteDocument(const KobuDocument* document);
  void addProject(std::unique_ptr<KobuProject> project, const std::string& rootKey);
  void removeProjectsOf(const std::string& rootKey);

  // In scan order: folder projects (deeper folders first), then fall-backs.
  std::vector<std::unique_ptr<KobuProject>> projects;
  std::unique_ptr<Hoverer> hoverer;
  std::unique_ptr<Highlighter> highlighter;
  std::unique_ptr<Navigator> navigator;
  std::unique_ptr<Completer> completer;
  std::unique_ptr<Linter> linter;
  std::unique_ptr<Folder> folder;
  // The loaded workspace roots (true paths) and the projects each load made.
  std::vector<std::filesystem::path> workspaceRoots;
  std::map<std::string, std::vector<const KobuProject*>> projectsByRoot;
};
