/*
 * Routes each host request either to the workspace or to one feature component, and every
 * component is built around the same workspace member. Calls that change engine state (dialect,
 * loading, document text, file events, file renames) run under a Cancellation::Shield, so a cancel
 * for the current request cannot stop them part-way. Read requests run unshielded and may throw at
 * their checkpoints. Load warnings, hover text, completion labels and insert texts, and lint
 * messages pass through Utf8::valid before they return. File events are split by file name between
 * project-file handling and document handling.
 */
#include "analyzer/KobuAnalyzer.h"

#include "base/utils.h"
#include "components/Checker.h"
#include "components/CodeLenser.h"
#include "components/Completer.h"
#include "components/Fixer.h"
#include "components/Folder.h"
#include "components/Highlighter.h"
#include "components/Hoverer.h"
#include "components/InlayHinter.h"
#include "components/Linker.h"
#include "components/Linter.h"
#include "components/Navigator.h"
#include "components/Outliner.h"
#include "components/SymbolFinder.h"
#include "components/SyntaxExplainer.h"
#include "base/Utf8.h"

namespace {

// The host decodes every string as UTF-8, and what the engine returns may
// quote documents and file names that are not.
std::vector<std::string> valid(std::vector<std::string> texts) {
  // Works on its own copy of the list, replaces each string with its valid-UTF-8 form and returns
  // that copy.
  for (std::string& text : texts) text = Utf8::valid(text);
  return texts;
}

}  // namespace

// Members initialize in declaration order, and workspace is declared before every component
// pointer, so each component is built after the workspace it is handed. Destruction runs the other
// way and drops the components first.
KobuAnalyzer::KobuAnalyzer()
    : hoverer(std::make_unique<Hoverer>(workspace)),
      highlighter(std::make_unique<Highlighter>(workspace)),
      navigator(std::make_unique<Navigator>(workspace)),
      completer(std::make_unique<Completer>(workspace)),
      linter(std::make_unique<Linter>(workspace)),
      folder(std::make_unique<Folder>(workspace)),
      checker(std::make_unique<Checker>(workspace)),
      syntaxExplainer(std::make_unique<SyntaxExplainer>(workspace)),
      fixer(std::make_unique<Fixer>(workspace)),
      outliner(std::make_unique<Outliner>(workspace)),
      symbolFinder(std::make_unique<SymbolFinder>(workspace)),
      linker(std::make_unique<Linker>(workspace)),
      inlayHinter(std::make_unique<InlayHinter>(workspace)),
      codeLenser(std::make_unique<CodeLenser>(workspace)) {}

// Defaulted here, where every component header is included, because destroying a std::unique_ptr
// needs the complete type and the class header only forward-declares the components.
KobuAnalyzer::~KobuAnalyzer() = default;

void KobuAnalyzer::setDialect(const std::string& path) {
  // The shield nulls the thread's watched cancellation until the function returns, so the dialect
  // switch finishes even inside a request that has been cancelled.
  const Cancellation::Shield unstoppable;
  workspace.setDialect(path);
}

void KobuAnalyzer::loadWorkspace(const std::string& rootUri) {
  const Cancellation::Shield unstoppable;
  workspace.loadWorkspace(rootUri);
}

std::vector<std::string> KobuAnalyzer::loadWarnings() const { return valid(workspace.loadWarnings()); }

std::vector<std::string> KobuAnalyzer::dialectWarnings() const { return workspace.dialect().getWarnings(); }

std::string KobuAnalyzer::hover(const TextDocumentPositionParams& params) {
  return Utf8::valid(hoverer->hover(params));
}

std::vector<uint32_t> KobuAnalyzer::semanticTokens(const TextDocumentIdentifier& identifier) {
  return highlighter->semanticTokens(identifier);
}

Location KobuAnalyzer::goToDefinition(const DefinitionParams& params) { return navigator->goToDefinition(params); }

std::vector<CompletionItem> KobuAnalyzer::complete(const CompletionParams& params) {
  std::vector<CompletionItem> items = completer->complete(params);
  // Only the label and the insert text are made valid; the other fields pass through as the
  // completer built them.
  for (CompletionItem& item : items) {
    item.label = Utf8::valid(item.label);
    if (item.insertText) item.insertText = Utf8::valid(*item.insertText);
  }
  return items;
}

std::vector<Location> KobuAnalyzer::references(const ReferenceParams& params) { return navigator->references(params); }

WorkspaceEdit KobuAnalyzer::rename(const RenameParams& params) { return navigator->rename(params); }

std::vector<FoldingRange> KobuAnalyzer::foldingRanges(const TextDocumentIdentifier& identifier) {
  return folder->foldingRanges(identifier);
}

void KobuAnalyzer::documentDidChange(const TextDocumentIdentifier& identifier, std::string& text) {
  const Cancellation::Shield unstoppable;
  workspace.documentDidChange(identifier.uri, text);
}

void KobuAnalyzer::documentDidEdit(const TextDocumentIdentifier& identifier, const std::vector<TextEdit>& edits) {
  const Cancellation::Shield unstoppable;
  workspace.documentDidEdit(identifier.uri, edits);
}

std::vector<uint32_t> KobuAnalyzer::semanticTokensRange(const TextDocumentIdentifier& identifier, const Range& range) {
  return highlighter->semanticTokensRange(identifier, range);
}

void KobuAnalyzer::openDocument(const TextDocumentIdentifier& identifier) {
  const Cancellation::Shield unstoppable;
  workspace.openDocument(identifier.uri);
}

void KobuAnalyzer::closeDocument(const TextDocumentIdentifier& identifier) {
  const Cancellation::Shield unstoppable;
  workspace.closeDocument(identifier.uri);
}

WorkspaceEdit KobuAnalyzer::renameFiles(const std::vector<std::pair<std::string, std::string>>& renames) {
  const Cancellation::Shield unstoppable;
  // The workspace moves the documents first, and its result feeds the navigator, which builds the
  // edits for references to the moved files. Both steps run under the same shield.
  return navigator->refactorDocumentReferences(workspace.renameFiles(renames));
}

void KobuAnalyzer::didDeleteFiles(const std::vector<std::string>& uris) {
  const Cancellation::Shield unstoppable;
  workspace.didDeleteFiles(uris);
}

std::vector<Diagnostic> KobuAnalyzer::diagnose(const TextDocumentIdentifier& identifier) {
  std::vector<Diagnostic> diagnostics = linter->diagnose(identifier);
  // Only the message is made valid; ranges, sources and codes are returned unchanged.
  for (Diagnostic& diagnostic : diagnostics) diagnostic.message = Utf8::valid(diagnostic.message);
  return diagnostics;
}

void KobuAnalyzer::setTokenTypes(std::vector<std::string> types) { highlighter->setTokenTypes(std::move(types)); }

void KobuAnalyzer::setTokenModifiers(std::vector<std::string> modifiers) {
  highlighter->setTokenModifiers(std::move(modifiers));
}

std::vector<Diagnostic> KobuAnalyzer::check(const TextDocumentIdentifier& identifier) {
  return checker->check(identifier);
}

std::pair<std::string, std::vector<Diagnostic>> KobuAnalyzer::checkSettings(const TextDocumentIdentifier& identifier) {
  return checker->settingFaults(identifier);
}

std::vector<Diagnostic> KobuAnalyzer::explainSyntax(const TextDocumentIdentifier& identifier) {
  // Runs the linter afresh and hands its diagnostics, as the linter produced them, to the
  // explainer.
  return syntaxExplainer->explain(identifier, linter->diagnose(identifier));
}

std::vector<CodeAction> KobuAnalyzer::codeActions(const TextDocumentIdentifier& identifier, const Range& range) {
  // Runs the full check of the document on every call and gives the fixer every finding together
  // with the range.
  return fixer->fix(identifier, range, checker->check(identifier));
}

std::vector<DocumentSymbol> KobuAnalyzer::documentSymbols(const TextDocumentIdentifier& identifier) {
  return outliner->documentSymbols(identifier);
}

std::vector<SymbolInformation> KobuAnalyzer::workspaceSymbols(const std::string& query) {
  return symbolFinder->workspaceSymbols(query);
}

std::vector<DocumentLink> KobuAnalyzer::documentLinks(const TextDocumentIdentifier& identifier) {
  return linker->documentLinks(identifier);
}

std::vector<InlayHint> KobuAnalyzer::inlayHints(const TextDocumentIdentifier& identifier, const Range& range) {
  return inlayHinter->inlayHints(identifier, range);
}

std::vector<CodeLens> KobuAnalyzer::codeLenses(const TextDocumentIdentifier& identifier) {
  return codeLenser->codeLenses(identifier);
}
WorkspaceEdit KobuAnalyzer::includeEditsForRenames(const std::vector<std::pair<std::string, std::string>>& renames) {
  // Asks the navigator only; the workspace is not called, so no document moves.
  return navigator->plannedIncludeEdits(renames);
}

void KobuAnalyzer::unloadWorkspace(const std::string& rootUri) {
  const Cancellation::Shield unstoppable;
  workspace.unloadWorkspace(rootUri);
}

namespace {

// Compares the exact file name, case included, so a URI ending in "kobfile" or "Kobfile.bak" is
// routed as a document event.
bool isProjectFile(const std::string& uri) { return utils::uriToPath(uri).filename() == "Kobfile"; }

}  // namespace

bool KobuAnalyzer::fileCreated(const std::string& uri) {
  const Cancellation::Shield unstoppable;
  // A new document takes the same path as a changed one, while a new project file goes to
  // projectFileCreated.
  return isProjectFile(uri) ? workspace.projectFileCreated(uri) : workspace.fileChanged(uri);
}

bool KobuAnalyzer::fileChanged(const std::string& uri) {
  const Cancellation::Shield unstoppable;
  // A project file's content decides nothing about which documents it holds.
  return isProjectFile(uri) ? false : workspace.fileChanged(uri);
}

bool KobuAnalyzer::fileDeleted(const std::string& uri) {
  const Cancellation::Shield unstoppable;
  // Deletion is split the same way as creation: project files go to projectFileDeleted and
  // everything else goes to fileDeleted.
  return isProjectFile(uri) ? workspace.projectFileDeleted(uri) : workspace.fileDeleted(uri);
}

Range KobuAnalyzer::prepareRename(const TextDocumentPositionParams& params) { return navigator->prepareRename(params); }

void KobuAnalyzer::loadWorkspaceWithProgress(const std::string& rootUri,
                                             const std::function<void(size_t, size_t)>& progress) {
  const Cancellation::Shield unstoppable;
  workspace.loadWorkspace(rootUri, progress);
}

void KobuAnalyzer::loadFolder(const std::string& folderUri) {
  const Cancellation::Shield unstoppable;
  // Calls the same workspace loader with an empty progress function and false as its last
  // argument, where loadWorkspace passes only the root.
  workspace.loadWorkspace(folderUri, {}, false);
}

// Every request shares the single cancellation member. The watched cancellation is kept per
// thread, so beginRequest and endRequest must be called on the thread that serves the request,
// while cancelRequest may come from any thread.
void KobuAnalyzer::beginRequest(uint64_t token) { cancellation.start(token); }

void KobuAnalyzer::endRequest() { cancellation.finish(); }

void KobuAnalyzer::cancelRequest(uint64_t token) { cancellation.cancel(token); }
