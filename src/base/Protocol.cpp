/*
 * Defines the constructors of the protocol value types and the one edit helper. Strings and other
 * owning arguments are taken by value and moved into the fields, while positions, ranges and enums
 * are copied. The parameter types built on TextDocumentPositionParams pass the document and
 * position to it and set only their own extra field.
 */
#include "base/Protocol.h"

#include <utility>

Position::Position(uint32_t line, uint32_t character) : line(line), character(character) {}

Range::Range(Position start, Position end) : start(start), end(end) {}

Location::Location(std::string uri, Range range) : uri(std::move(uri)), range(range) {}

TextDocumentIdentifier::TextDocumentIdentifier(std::string uri) : uri(std::move(uri)) {}

TextDocumentPositionParams::TextDocumentPositionParams(TextDocumentIdentifier text_document, Position position)
    : text_document(std::move(text_document)), position(position) {}

// DefinitionParams adds no field of its own.
DefinitionParams::DefinitionParams(TextDocumentIdentifier text_document, Position position)
    : TextDocumentPositionParams(std::move(text_document), position) {}

CompletionContext::CompletionContext(CompletionTriggerKind trigger_kind, std::optional<std::string> trigger_character)
    : trigger_kind(trigger_kind), trigger_character(std::move(trigger_character)) {}

CompletionParams::CompletionParams(TextDocumentIdentifier text_document, Position position,
                                   std::optional<CompletionContext> context)
    : TextDocumentPositionParams(std::move(text_document), position), context(std::move(context)) {}

// Only the label is required; the kind, format and insert text may each be absent.
CompletionItem::CompletionItem(std::string label, std::optional<CompletionItemKind> kind,
                               std::optional<InsertTextFormat> insertTextFormat, std::optional<std::string> insertText)
    : label(std::move(label)), kind(kind), insertTextFormat(insertTextFormat), insertText(std::move(insertText)) {}

ReferenceParams::ReferenceParams(TextDocumentIdentifier text_document, Position position, bool include_declaration)
    : TextDocumentPositionParams(std::move(text_document), position), include_declaration(include_declaration) {}

RenameParams::RenameParams(TextDocumentIdentifier text_document, Position position, std::string new_name)
    : TextDocumentPositionParams(std::move(text_document), position), new_name(std::move(new_name)) {}

TextEdit::TextEdit(Range range, std::string new_text) : range(range), new_text(std::move(new_text)) {}

// Edits for one uri gather in the order they are added, and this call neither merges nor sorts
// them.
void WorkspaceEdit::add_change(const std::string& uri, const TextEdit& edit) { changes[uri].push_back(edit); }

Diagnostic::Diagnostic(Range range, std::string message, std::string source, DiagnosticSeverity severity)
    : range(range), message(std::move(message)), source(std::move(source)), severity(severity) {}

// Same as the overload above, plus the code.
Diagnostic::Diagnostic(Range range, std::string message, std::string source, DiagnosticSeverity severity,
                       std::string code)
    : range(range),
      message(std::move(message)),
      source(std::move(source)),
      severity(severity),
      code(std::move(code)) {}

// The diagnostic is moved into the action, which keeps its own copy of the finding it fixes.
CodeAction::CodeAction(std::string title, Diagnostic diagnostic)
    : title(std::move(title)), diagnostic(std::move(diagnostic)) {}
