#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Cancellation.h"
#include "base/Protocol.h"
#include "workspace/Workspace.h"

class Checker;
class Completer;
class Fixer;
class Folder;
class Highlighter;
class Hoverer;
class Linter;
class Navigator;
class SyntaxExplainer;
class Outliner;
class SymbolFinder;
class Linker;
class InlayHinter;
class CodeLenser;

// The engine's entry object: it owns the workspace (the dialect, the projects
// and every loaded document) and the feature components, and routes each
// request of the host to the one that serves it. Every string it returns is
// valid UTF-8: a byte that is not is replaced by U+FFFD.
class KobuAnalyzer {
 public:
  KobuAnalyzer();
  ~KobuAnalyzer();

  KobuAnalyzer(const KobuAnalyzer&) = delete;
  KobuAnalyzer& operator=(const KobuAnalyzer&) = delete;

  void setDialect(const std::string& path);
  void loadWorkspace(const std::string& rootUri);
  std::vector<std::string> loadWarnings() const;
  std::vector<std::string> dialectWarnings() const;

  std::string hover(const TextDocumentPositionParams& params);
  std::vector<uint32_t> semanticTokens(const TextDocumentIdentifier& identifier);
  Location goToDefinition(const DefinitionParams& params);
  std::vector<CompletionItem> complete(const CompletionParams& params);
  std::vector<Location> references(const ReferenceParams& params);
  WorkspaceEdit rename(const RenameParams& params);
  std::vector<FoldingRange> foldingRanges(const TextDocumentIdentifier& identifier);
  // Takes the content of the text.
  void documentDidChange(const TextDocumentIdentifier& identifier, std::string& text);
  void documentDidEdit(const TextDocumentIdentifier& identifier, const std::vector<TextEdit>& edits);
  std::vector<uint32_t> semanticTokensRange(const TextDocumentIdentifier& identifier, const Range& range);
  void openDocument(const TextDocumentIdentifier& identifier);
  void closeDocument(const TextDocumentIdentifier& identifier);
  WorkspaceEdit renameFiles(const std::vector<std::pair<std::string, std::string>>& renames);
  void didDeleteFiles(const std::vector<std::string>& uris);
  std::vector<Diagnostic> diagnose(const TextDocumentIdentifier& identifier);
  void setTokenTypes(std::vector<std::string> types);
  void setTokenModifiers(std::vector<std::string> modifiers);
  std::vector<Diagnostic> check(const TextDocumentIdentifier& identifier);
  std::pair<std::string, std::vector<Diagnostic>> checkSettings(const TextDocumentIdentifier& identifier);
  // The syntax diagnostics, those of the mistakes writers make first explained.
  std::vector<Diagnostic> explainSyntax(const TextDocumentIdentifier& identifier);
  // The quick fixes of the checks' findings that the range touches.
  std::vector<CodeAction> codeActions(const TextDocumentIdentifier& identifier, const Range& range);
  std::vector<DocumentSymbol> documentSymbols(const TextDocumentIdentifier& identifier);
  std::vector<SymbolInformation> workspaceSymbols(const std::string& query);
  std::vector<DocumentLink> documentLinks(const TextDocumentIdentifier& identifier);
  std::vector<InlayHint> inlayHints(const TextDocumentIdentifier& identifier, const Range& range);
  std::vector<CodeLens> codeLenses(const TextDocumentIdentifier& identifier);
  // The include edits that renameFiles would return for the pairs, computed
  // without moving anything.
  WorkspaceEdit includeEditsForRenames(const std::vector<std::pair<std::string, std::string>>& renames);
  void unloadWorkspace(const std::string& rootUri);
  // What the disk did to a file: a document (".kob") or a project file
  // ("Kobfile") created, changed or deleted; other files are no concern.
  // Each returns whether what the engine holds changed.
  bool fileCreated(const std::string& uri);
  bool fileChanged(const std::string& uri);
  bool fileDeleted(const std::string& uri);
  // The range of the name under the cursor that rename would change; throws
  // RequestRefused saying why there is none.
  Range prepareRename(const TextDocumentPositionParams& params);
  // Loads like loadWorkspace, telling `progress` how many of how many
  // documents have been read, on the calling thread, now and then.
  void loadWorkspaceWithProgress(const std::string& rootUri, const std::function<void(size_t, size_t)>& progress);
  // Loads the documents directly in the folder, not those below it, as one
  // project: what a file opened outside every project folder belongs to.
  void loadFolder(const std::string& folderUri);

  // The calling thread serves the request `token` (not 0) until
  // endRequest(); meanwhile cancelRequest(token), from another thread, makes
  // the request throw RequestCancelled at its next checkpoint. Only read
  // requests are meant to run so: a change stopped half-way would lose text.
  void beginRequest(uint64_t token);
  void endRequest();
  void cancelRequest(uint64_t token);

 private:
  Cancellation cancellation;
  Workspace workspace;
  std::unique_ptr<Hoverer> hoverer;
  std::unique_ptr<Highlighter> highlighter;
  std::unique_ptr<Navigator> navigator;
  std::unique_ptr<Completer> completer;
  std::unique_ptr<Linter> linter;
  std::unique_ptr<Folder> folder;
  std::unique_ptr<Checker> checker;
  std::unique_ptr<SyntaxExplainer> syntaxExplainer;
  std::unique_ptr<Fixer> fixer;
  std::unique_ptr<Outliner> outliner;
  std::unique_ptr<SymbolFinder> symbolFinder;
  std::unique_ptr<Linker> linker;
  std::unique_ptr<InlayHinter> inlayHinter;
  std::unique_ptr<CodeLenser> codeLenser;
};
