#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The records that cross the boundary to the language server. They follow the
// Language Server Protocol's shapes; character offsets count UTF-16 code units
// everywhere except in FoldingRange, which carries byte columns.

enum class CompletionTriggerKind : int {
  Invoked = 1,
  TriggerCharacter = 2,
  TriggerForIncompleteCompletions = 3,
};

// The kinds the completer produces.
enum class CompletionItemKind : int {
  Text = 1,
  Field = 5,
  Class = 7,
  Module = 9,
  Value = 12,
  Keyword = 14,
  Snippet = 15,
  Reference = 18,
  Struct = 22,
};

enum class InsertTextFormat : int {
  PlainText = 1,
  Snippet = 2,
};

enum class DiagnosticSeverity : int {
  Error = 1,
  Warning = 2,
  Information = 3,
  Hint = 4,
};

struct Position {
  Position(uint32_t line, uint32_t character);

  uint32_t line;
  uint32_t character;
};

struct Range {
  Range(Position start, Position end);

  Position start;
  Position end;
};

struct Location {
  Location(std::string uri, Range range);

  std::string uri;
  Range range;
};

struct TextDocumentIdentifier {
  explicit TextDocumentIdentifier(std::string uri);

  std::string uri;
};

struct TextDocumentPositionParams {
  TextDocumentPositionParams(TextDocumentIdentifier text_document, Position position);

  TextDocumentIdentifier text_document;
  Position position;
};

struct DefinitionParams : TextDocumentPositionParams {
  DefinitionParams(TextDocumentIdentifier text_document, Position position);
};

struct CompletionContext {
  CompletionContext(CompletionTriggerKind trigger_kind, std::optional<std::string> trigger_character);

  CompletionTriggerKind trigger_kind;
  std::optional<std::string> trigger_character;
};

struct CompletionParams : TextDocumentPositionParams {
  CompletionParams(TextDocumentIdentifier text_document, Position position, std::optional<CompletionContext> context);

  std::optional<CompletionContext> context;
};

struct TextEdit {
  TextEdit(Range range, std::string new_text);

  Range range;
  std::string new_text;
};

// insertTextFormat and insertText keep the protocol's own spelling, which the
// host sees. The text edit replaces what the writer typed of the item.
struct CompletionItem {
  explicit CompletionItem(std::string label, std::optional<CompletionItemKind> kind = std::nullopt,
                          std::optional<InsertTextFormat> insertTextFormat = std::nullopt,
                          std::optional<std::string> insertText = std::nullopt);

  std::string label;
  std::optional<CompletionItemKind> kind;
  std::optional<InsertTextFormat> insertTextFormat;
  std::optional<std::string> insertText;
  std::optional<std::string> detail;
  std::optional<TextEdit> text_edit;
  std::optional<std::string> filter_text;
  std::optional<std::string> sort_text;
};

struct ReferenceParams : TextDocumentPositionParams {
  ReferenceParams(TextDocumentIdentifier text_document, Position position, bool include_declaration);

  bool include_declaration;
};

struct RenameParams : TextDocumentPositionParams {
  RenameParams(TextDocumentIdentifier text_document, Position position, std::string new_name);

  std::string new_name;
};

struct WorkspaceEdit {
  // Appends a copy of the edit to the URI's list, after the edits already there.
  void add_change(const std::string& uri, const TextEdit& edit);

  std::unordered_map<std::string, std::vector<TextEdit>> changes;
};

struct Diagnostic {
  Diagnostic(Range range, std::string message, std::string source, DiagnosticSeverity severity);
  Diagnostic(Range range, std::string message, std::string source, DiagnosticSeverity severity, std::string code);

  Range range;
  std::string message;
  std::string source;
  DiagnosticSeverity severity;
  // Names the check that found it, stable across versions; empty for a syntax error.
  std::string code;
};

// A quick fix of a diagnostic: files to create, then edits of documents.
// Filled field by field by the fixing component; the host never builds one.
struct CodeAction {
  CodeAction(std::string title, Diagnostic diagnostic);

  std::string title;
  Diagnostic diagnostic;
  WorkspaceEdit edit;
  // The URIs of the files to create before the edits apply.
  std::vector<std::string> create_files;
  // The fix most likely meant, for the editor to apply at once.
  bool preferred = false;
};

// Filled field by field by the folding component; the host never builds one.
struct FoldingRange {
  uint32_t start_line = 0;
  uint32_t start_character = 0;
  uint32_t end_line = 0;
  uint32_t end_character = 0;
  std::string kind;
};

// The kinds an outline and a symbol search give: the few that editors show
// sensibly for parts, kobjects and environments.
enum class SymbolKind : int {
  Module = 2,
  Object = 19,
  Struct = 23,
};

// One entry of a document's outline, with the entries nested inside it.
struct DocumentSymbol {
  std::string name;
  std::string detail;
  SymbolKind kind = SymbolKind::Module;
  Range range{{0, 0}, {0, 0}};
  Range selection_range{{0, 0}, {0, 0}};
  std::vector<DocumentSymbol> children;
};

// A structure found by a symbol search; the container names the document
// part that holds it.
struct SymbolInformation {
  std::string name;
  SymbolKind kind = SymbolKind::Module;
  Location location{"", {{0, 0}, {0, 0}}};
  std::string container_name;
};

// A place in a document that opens another file.
struct DocumentLink {
  Range range{{0, 0}, {0, 0}};
  std::string target;
};

// A label shown after a place in the text, such as a reference's target.
struct InlayHint {
  Position position{0, 0};
  std::string label;
  std::string tooltip;
};

// A line above a labelled structure: what it says and the places it opens.
struct CodeLens {
  Range range{{0, 0}, {0, 0}};
  std::string title;
  std::vector<Location> locations;
};
