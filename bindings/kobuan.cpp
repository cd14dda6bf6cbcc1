// The Python module kobuan: the analyzer, the protocol records and their
// enumerations. It only converts and forwards; the engine does the work.

#include <pybind11/pybind11.h>
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "analyzer/KobuAnalyzer.h"
#include "base/Protocol.h"
#include "base/RequestCancelled.h"
#include "base/RequestRefused.h"

namespace py = pybind11;

// Defines the import entry point of the extension module kobuan; the name given here must match
// the file name of the built library, or Python's import cannot find the module.
PYBIND11_MODULE(kobuan, m) {
  // Every class first, in registration order, so that each signature below
  // can name every type.
  py::class_<KobuAnalyzer> analyzer(m, "KobuAnalyzer");
  // Each handle is kept in a local so that the definitions further down can add constructors,
  // attributes and enumeration values to the type registered here.
  py::class_<Position> position(m, "Position");
  py::class_<Range> range(m, "Range");
  py::class_<Location> location(m, "Location");
  py::enum_<CompletionTriggerKind> completionTriggerKind(m, "CompletionTriggerKind");
  py::class_<TextDocumentIdentifier> textDocumentIdentifier(m, "TextDocumentIdentifier");
  py::class_<TextDocumentPositionParams> textDocumentPositionParams(m, "TextDocumentPositionParams");
  // Naming TextDocumentPositionParams as the base makes DefinitionParams a Python subclass that
  // inherits the text_document and position attributes and is accepted wherever the base type is
  // expected. pybind11 needs the base registered first, which the order of the lines above
  // ensures.
  py::class_<DefinitionParams, TextDocumentPositionParams> definitionParams(m, "DefinitionParams");
  py::class_<CompletionContext> completionContext(m, "CompletionContext");
  py::class_<CompletionParams, TextDocumentPositionParams> completionParams(m, "CompletionParams");
  py::enum_<CompletionItemKind> completionItemKind(m, "CompletionItemKind");
  py::enum_<InsertTextFormat> insertTextFormat(m, "InsertTextFormat");
  py::class_<CompletionItem> completionItem(m, "CompletionItem");
  py::class_<ReferenceParams, TextDocumentPositionParams> referenceParams(m, "ReferenceParams");
  py::class_<RenameParams, TextDocumentPositionParams> renameParams(m, "RenameParams");
  py::class_<TextEdit> textEdit(m, "TextEdit");
  py::class_<WorkspaceEdit> workspaceEdit(m, "WorkspaceEdit");
  py::enum_<DiagnosticSeverity> diagnosticSeverity(m, "DiagnosticSeverity");
  py::class_<Diagnostic> diagnostic(m, "Diagnostic");
  py::class_<FoldingRange> foldingRange(m, "FoldingRange");
  py::class_<CodeAction> codeAction(m, "CodeAction");
  py::enum_<SymbolKind> symbolKind(m, "SymbolKind");
  py::class_<DocumentSymbol> documentSymbol(m, "DocumentSymbol");
  py::class_<SymbolInformation> symbolInformation(m, "SymbolInformation");
  py::class_<DocumentLink> documentLink(m, "DocumentLink");
  py::class_<InlayHint> inlayHint(m, "InlayHint");
  py::class_<CodeLens> codeLens(m, "CodeLens");
  // A request refused for a reason the writer must read; a ValueError to
  // callers that do not tell it apart.
  py::register_exception<RequestRefused>(m, "RequestRefused", PyExc_ValueError);
  // With no base given, this exception derives from Python's Exception, so a host that catches
  // only ValueError does not catch a cancellation.
  py::register_exception<RequestCancelled>(m, "RequestCancelled");

  // The engine runs without the interpreter lock, so that the host's other
  // threads (the language server's reader) go on while a call takes long.
  // Arguments are converted before the lock is released and results after it
  // is taken back; the host must still make one call at a time.
  const py::call_guard<py::gil_scoped_release> unlocked;
  // Every method is wrapped in the released-lock guard except begin_request, end_request and
  // cancel_request at the end, which keep the lock for their whole call. Argument and return types
  // come from the member signatures, converted through the casters of stl.h and functional.h for
  // containers, optionals and callbacks.
  analyzer.def(py::init<>())
      .def("set_dialect", &KobuAnalyzer::setDialect, unlocked)
      .def("load_workspace", &KobuAnalyzer::loadWorkspace, unlocked)
      .def("load_warnings", &KobuAnalyzer::loadWarnings, unlocked)
      .def("dialect_warnings", &KobuAnalyzer::dialectWarnings, unlocked)
      .def("hover", &KobuAnalyzer::hover, unlocked)
      .def("semantic_tokens", &KobuAnalyzer::semanticTokens, unlocked)
      .def("go_to_definition", &KobuAnalyzer::goToDefinition, unlocked)
      .def("complete", &KobuAnalyzer::complete, unlocked)
      .def("references", &KobuAnalyzer::references, unlocked)
      .def("rename", &KobuAnalyzer::rename, unlocked)
      .def("folding_ranges", &KobuAnalyzer::foldingRanges, unlocked)
      .def(
          "document_did_change",
          [](KobuAnalyzer& self, const TextDocumentIdentifier& identifier, std::string text) {
            // The text parameter is a by-value std::string, so pybind11 converts the Python str
            // into a string that this call owns before the lock is released, and the engine
            // receives that named string rather than a temporary.
            self.documentDidChange(identifier, text);
          },
          unlocked)
      .def("open_document", &KobuAnalyzer::openDocument, unlocked)
      .def("close_document", &KobuAnalyzer::closeDocument, unlocked)
      .def("rename_files", &KobuAnalyzer::renameFiles, unlocked)
      .def("did_delete_files", &KobuAnalyzer::didDeleteFiles, unlocked)
      .def("diagnose", &KobuAnalyzer::diagnose, unlocked)
      .def("set_token_types", &KobuAnalyzer::setTokenTypes, unlocked)
      .def("set_token_modifiers", &KobuAnalyzer::setTokenModifiers, unlocked)
      .def("document_did_edit", &KobuAnalyzer::documentDidEdit, unlocked)
      .def("semantic_tokens_range", &KobuAnalyzer::semanticTokensRange, unlocked)
      .def("check", &KobuAnalyzer::check, unlocked)
      .def("check_settings", &KobuAnalyzer::checkSettings, unlocked)
      .def("explain_syntax", &KobuAnalyzer::explainSyntax, unlocked)
      .def("code_actions", &KobuAnalyzer::codeActions, unlocked)
      .def("document_symbols", &KobuAnalyzer::documentSymbols, unlocked)
      .def("workspace_symbols", &KobuAnalyzer::workspaceSymbols, unlocked)
      .def("document_links", &KobuAnalyzer::documentLinks, unlocked)
      .def("inlay_hints", &KobuAnalyzer::inlayHints, unlocked)
      .def("code_lenses", &KobuAnalyzer::codeLenses, unlocked)
      .def("include_edits_for_renames", &KobuAnalyzer::includeEditsForRenames, unlocked)
      .def("unload_workspace", &KobuAnalyzer::unloadWorkspace, unlocked)
      .def("file_created", &KobuAnalyzer::fileCreated, unlocked)
      .def("file_changed", &KobuAnalyzer::fileChanged, unlocked)
      .def("file_deleted", &KobuAnalyzer::fileDeleted, unlocked)
      .def("prepare_rename", &KobuAnalyzer::prepareRename, unlocked)
      // The progress callback takes the interpreter lock while it runs.
      .def("load_workspace_with_progress", &KobuAnalyzer::loadWorkspaceWithProgress, unlocked)
      .def("load_folder", &KobuAnalyzer::loadFolder, unlocked)
      .def("begin_request", &KobuAnalyzer::beginRequest)
      .def("end_request", &KobuAnalyzer::endRequest)
      .def("cancel_request", &KobuAnalyzer::cancelRequest);

  // Both fields are uint32_t. A negative number or one above 4294967295 does not convert, so the
  // call fails with TypeError instead of wrapping around.
  position.def(py::init<uint32_t, uint32_t>())
      .def_readwrite("line", &Position::line)
      .def_readwrite("character", &Position::character);

  // Reading start or end returns a reference into the Range, so r.start.line = 3 changes r itself.
  // The same holds for every record-typed field read through def_readwrite below.
  range.def(py::init<Position, Position>()).def_readwrite("start", &Range::start).def_readwrite("end", &Range::end);

  location.def(py::init<std::string, Range>())
      .def_readwrite("uri", &Location::uri)
      .def_readwrite("range", &Location::range);

  // export_values also places each member in the module itself, so kobuan.TriggerCharacter works
  // as well as kobuan.CompletionTriggerKind.TriggerCharacter.
  completionTriggerKind.value("Invoked", CompletionTriggerKind::Invoked)
      .value("TriggerCharacter", CompletionTriggerKind::TriggerCharacter)
      .value("TriggerForIncompleteCompletions", CompletionTriggerKind::TriggerForIncompleteCompletions)
      .export_values();

  textDocumentIdentifier.def(py::init<std::string>()).def_readwrite("uri", &TextDocumentIdentifier::uri);

  // The Python attribute names follow the C++ field names, which is why these are snake_case while
  // CompletionItem's keep camelCase.
  textDocumentPositionParams.def(py::init<TextDocumentIdentifier, Position>())
      .def_readwrite("text_document", &TextDocumentPositionParams::text_document)
      .def_readwrite("position", &TextDocumentPositionParams::position);

  // Only a constructor is added here; the text_document and position attributes come from the base
  // class's definitions.
  definitionParams.def(py::init<TextDocumentIdentifier, Position>());

  // Through stl.h, the trigger character may be given as None, which becomes an empty optional.
  completionContext.def(py::init<CompletionTriggerKind, std::optional<std::string>>())
      .def_readwrite("trigger_kind", &CompletionContext::trigger_kind)
      .def_readwrite("trigger_character", &CompletionContext::trigger_character);

  // The constructor has no defaults, so the context must always be passed as the third argument,
  // even when it is None.
  completionParams.def(py::init<TextDocumentIdentifier, Position, std::optional<CompletionContext>>())
      .def_readwrite("context", &CompletionParams::context);

  completionItemKind.value("Text", CompletionItemKind::Text)
      .value("Field", CompletionItemKind::Field)
      .value("Class", CompletionItemKind::Class)
      .value("Module", CompletionItemKind::Module)
      .value("Value", CompletionItemKind::Value)
      .value("Keyword", CompletionItemKind::Keyword)
      .value("Snippet", CompletionItemKind::Snippet)
      .value("Reference", CompletionItemKind::Reference)
      .value("Struct", CompletionItemKind::Struct)
      .export_values();

  insertTextFormat.value("PlainText", InsertTextFormat::PlainText)
      .value("Snippet", InsertTextFormat::Snippet)
      .export_values();

  // Unlike the other records, this constructor has named arguments with None defaults, so both
  // CompletionItem("label") and keyword calls such as insertText="x" work. The fields detail,
  // text_edit, filter_text and sort_text are not constructor arguments and are set afterwards
  // through their attributes.
  completionItem
      .def(py::init<std::string, std::optional<CompletionItemKind>, std::optional<InsertTextFormat>,
                    std::optional<std::string>>(),
           py::arg("label"), py::arg("kind") = py::none(), py::arg("insertTextFormat") = py::none(),
           py::arg("insertText") = py::none())
      .def_readwrite("label", &CompletionItem::label)
      .def_readwrite("kind", &CompletionItem::kind)
      .def_readwrite("insertTextFormat", &CompletionItem::insertTextFormat)
      .def_readwrite("insertText", &CompletionItem::insertText)
      .def_readwrite("detail", &CompletionItem::detail)
      .def_readwrite("text_edit", &CompletionItem::text_edit)
      .def_readwrite("filter_text", &CompletionItem::filter_text)
      .def_readwrite("sort_text", &CompletionItem::sort_text);

  // All three values are required and positional.
  referenceParams.def(py::init<TextDocumentIdentifier, Position, bool>());

  renameParams.def(py::init<TextDocumentIdentifier, Position, std::string>());

  textEdit.def(py::init<Range, std::string>())
      .def_readwrite("range", &TextEdit::range)
      .def_readwrite("new_text", &TextEdit::new_text);

  // The changes are handed out as a copy: editing what Python reads changes
  // nothing, while add_change or assigning a whole dict does.
  workspaceEdit.def(py::init<>())
      .def("add_change", &WorkspaceEdit::add_change)
      .def_property(
          "changes", [](const WorkspaceEdit& self) { return self.changes; },
          [](WorkspaceEdit& self, decltype(WorkspaceEdit::changes) changes) { self.changes = std::move(changes); });

  // The four severities keep their C++ names in Python and, through export_values, also appear
  // directly as kobuan.Error, kobuan.Warning and so on.
  diagnosticSeverity.value("Error", DiagnosticSeverity::Error)
      .value("Warning", DiagnosticSeverity::Warning)
      .value("Information", DiagnosticSeverity::Information)
      .value("Hint", DiagnosticSeverity::Hint)
      .export_values();

  // code is not among the constructor's arguments and is set through its attribute after
  // construction.
  diagnostic.def(py::init<Range, std::string, std::string, DiagnosticSeverity>())
      .def_readwrite("range", &Diagnostic::range)
      .def_readwrite("message", &Diagnostic::message)
      .def_readwrite("source", &Diagnostic::source)
      .def_readwrite("severity", &Diagnostic::severity)
      .def_readwrite("code", &Diagnostic::code);

  // FoldingRange gets no constructor, so calling kobuan.FoldingRange() from Python raises
  // TypeError. The same holds for every class from here down except the SymbolKind enumeration.
  foldingRange.def_readwrite("start_line", &FoldingRange::start_line)
      .def_readwrite("start_character", &FoldingRange::start_character)
      .def_readwrite("end_line", &FoldingRange::end_line)
      .def_readwrite("end_character", &FoldingRange::end_character)
      .def_readwrite("kind", &FoldingRange::kind);

  // Reading edit returns the nested WorkspaceEdit by reference, but its changes still come out as
  // a copy through the property defined above.
  codeAction.def_readwrite("title", &CodeAction::title)
      .def_readwrite("diagnostic", &CodeAction::diagnostic)
      .def_readwrite("edit", &CodeAction::edit)
      .def_readwrite("create_files", &CodeAction::create_files)
      .def_readwrite("preferred", &CodeAction::preferred);
  symbolKind.value("Module", SymbolKind::Module)
      .value("Object", SymbolKind::Object)
      .value("Struct", SymbolKind::Struct)
      .export_values();

  // Filled by the engine; the host only reads them.
  documentSymbol.def_readwrite("name", &DocumentSymbol::name)
      .def_readwrite("detail", &DocumentSymbol::detail)
      .def_readwrite("kind", &DocumentSymbol::kind)
      .def_readwrite("range", &DocumentSymbol::range)
      .def_readwrite("selection_range", &DocumentSymbol::selection_range)
      .def_readwrite("children", &DocumentSymbol::children);

  // location is a Location record, so reading it returns a reference, and its uri and range can be
  // changed in place.
  symbolInformation.def_readwrite("name", &SymbolInformation::name)
      .def_readwrite("kind", &SymbolInformation::kind)
      .def_readwrite("location", &SymbolInformation::location)
      .def_readwrite("container_name", &SymbolInformation::container_name);

  documentLink.def_readwrite("range", &DocumentLink::range).def_readwrite("target", &DocumentLink::target);

  inlayHint.def_readwrite("position", &InlayHint::position)
      .def_readwrite("label", &InlayHint::label)
      .def_readwrite("tooltip", &InlayHint::tooltip);

  // Like the other records filled by the engine, a CodeLens cannot be constructed from Python, but
  // its three attributes can be read and reassigned.
  codeLens.def_readwrite("range", &CodeLens::range)
      .def_readwrite("title", &CodeLens::title)
      .def_readwrite("locations", &CodeLens::locations);
}
