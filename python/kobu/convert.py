"""Conversion between the editor protocol's records (lsprotocol) and the
engine's (kobuan). Both count lines from 0 and characters in UTF-16 code
units, except the engine's folding ranges, whose characters are bytes."""

import os
from typing import Optional

import kobuan
from lsprotocol import types
from pygls.uris import to_fs_path


def document(uri: str) -> kobuan.TextDocumentIdentifier:
    return kobuan.TextDocumentIdentifier(uri)


def position(value: types.Position) -> kobuan.Position:
    return kobuan.Position(value.line, value.character)


def position_params(params) -> kobuan.TextDocumentPositionParams:
    return kobuan.TextDocumentPositionParams(document(params.text_document.uri), position(params.position))


def definition_params(params: types.DefinitionParams) -> kobuan.DefinitionParams:
    return kobuan.DefinitionParams(document(params.text_document.uri), position(params.position))


def reference_params(params: types.ReferenceParams) -> kobuan.ReferenceParams:
    return kobuan.ReferenceParams(
        document(params.text_document.uri), position(params.position), params.context.include_declaration
    )


def rename_params(params: types.RenameParams) -> kobuan.RenameParams:
    return kobuan.RenameParams(document(params.text_document.uri), position(params.position), params.new_name)


def completion_params(params: types.CompletionParams) -> kobuan.CompletionParams:
    context = None
    if params.context is not None:
        context = kobuan.CompletionContext(
            kobuan.CompletionTriggerKind(int(params.context.trigger_kind)), params.context.trigger_character
        )
    return kobuan.CompletionParams(document(params.text_document.uri), position(params.position), context)


def range_(value: types.Range) -> kobuan.Range:
    return kobuan.Range(position(value.start), position(value.end))


def text_edits(changes) -> Optional[list[kobuan.TextEdit]]:
    """The engine's edits for a change notification's content changes; None
    when one of them replaces the whole text."""
    edits = []
    for change in changes:
        if not isinstance(change, types.TextDocumentContentChangeEvent_Type1):
            return None
        edits.append(kobuan.TextEdit(range_(change.range), change.text))
    return edits


def to_range(value: kobuan.Range) -> types.Range:
    return types.Range(
        start=types.Position(line=value.start.line, character=value.start.character),
        end=types.Position(line=value.end.line, character=value.end.character),
    )


def to_location(value: kobuan.Location) -> Optional[types.Location]:
    """The engine's empty location (no URI) means "no definition"."""
    if not value.uri:
        return None
    return types.Location(uri=value.uri, range=to_range(value.range))


def to_workspace_edit(value: kobuan.WorkspaceEdit) -> Optional[types.WorkspaceEdit]:
    changes = {
        uri: [types.TextEdit(range=to_range(edit.range), new_text=edit.new_text) for edit in edits]
        for uri, edits in value.changes.items()
        if edits
    }
    return types.WorkspaceEdit(changes=changes) if changes else None


def to_versioned_workspace_edit(
    value: kobuan.WorkspaceEdit, open_documents: dict[str, tuple[str, Optional[int]]]
) -> Optional[types.WorkspaceEdit]:
    """The edit as document changes: each open document, found by its path in
    `open_documents`, under the client's URI and version; others without one."""
    changes = []
    for uri, edits in value.changes.items():
        if not edits:
            continue
        client_uri, version = open_documents.get(os.path.normpath(to_fs_path(uri)), (uri, None))
        changes.append(
            types.TextDocumentEdit(
                text_document=types.OptionalVersionedTextDocumentIdentifier(uri=client_uri, version=version),
                edits=[types.TextEdit(range=to_range(edit.range), new_text=edit.new_text) for edit in edits],
            )
        )
    return types.WorkspaceEdit(document_changes=changes) if changes else None


def to_diagnostic(value: kobuan.Diagnostic) -> types.Diagnostic:
    return types.Diagnostic(
        range=to_range(value.range),
        message=value.message,
        source=value.source,
        severity=types.DiagnosticSeverity(int(value.severity)),
        code=value.code or None,
    )


def to_diagnostic_json(value: kobuan.Diagnostic) -> dict:
    """What `to_diagnostic` gives, as the protocol writes it. A document may
    have thousands of findings, published after each keystroke: built
    directly, they cost a fifth of lsprotocol's objects written by cattrs."""
    range_ = value.range
    start, end = range_.start, range_.end
    fields = {
        "range": {"start": {"line": start.line, "character": start.character},
                  "end": {"line": end.line, "character": end.character}},
        "message": value.message,
        "severity": int(value.severity),
        "source": value.source,
    }
    if value.code:
        fields["code"] = value.code
    return fields


def to_completion_item(value: kobuan.CompletionItem) -> types.CompletionItem:
    edit = value.text_edit
    return types.CompletionItem(
        label=value.label,
        kind=None if value.kind is None else types.CompletionItemKind(int(value.kind)),
        detail=value.detail,
        insert_text_format=None if value.insertTextFormat is None else types.InsertTextFormat(int(value.insertTextFormat)),
        insert_text=value.insertText,
        text_edit=None if edit is None else types.TextEdit(range=to_range(edit.range), new_text=edit.new_text),
        filter_text=value.filter_text,
        sort_text=value.sort_text,
    )


def to_folding_range(value: kobuan.FoldingRange) -> Optional[types.FoldingRange]:
    """Lines only: the engine's columns are bytes, which the protocol does not
    know. A node that ends with its line break ends at column 0 of the next
    line, which is not part of it; a range that then covers a single line
    has nothing to fold."""
    end_line = value.end_line
    if value.end_character == 0 and end_line > value.start_line:
        end_line -= 1
    if end_line <= value.start_line:
        return None
    return types.FoldingRange(start_line=value.start_line, end_line=end_line, kind=types.FoldingRangeKind.Region)


def range_(value: types.Range) -> kobuan.Range:
    return kobuan.Range(position(value.start), position(value.end))


def can_create_files(capabilities: types.ClientCapabilities) -> bool:
    """Whether the client applies edits that create files."""
    edit = capabilities.workspace and capabilities.workspace.workspace_edit
    return bool(edit and edit.document_changes and types.ResourceOperationKind.Create in (edit.resource_operations or []))


def to_code_action(value: kobuan.CodeAction, can_create: bool) -> Optional[types.CodeAction]:
    """A quick fix; none when it creates files and the client cannot."""
    if value.create_files and not can_create:
        return None
    if value.create_files:
        operations = [types.CreateFile(kind="create", uri=uri, options=types.CreateFileOptions(ignore_if_exists=True))
                      for uri in value.create_files]
        edits = [
            types.TextDocumentEdit(
                text_document=types.OptionalVersionedTextDocumentIdentifier(uri=uri, version=None),
                edits=[types.TextEdit(range=to_range(edit.range), new_text=edit.new_text) for edit in edits],
            )
            for uri, edits in value.edit.changes.items() if edits
        ]
        edit = types.WorkspaceEdit(document_changes=operations + edits)
    else:
        edit = to_workspace_edit(value.edit)
    return types.CodeAction(
        title=value.title,
        kind=types.CodeActionKind.QuickFix,
        diagnostics=[to_diagnostic(value.diagnostic)],
        edit=edit,
        is_preferred=value.preferred or None,
    )


def to_document_symbol(value: kobuan.DocumentSymbol) -> types.DocumentSymbol:
    return types.DocumentSymbol(
        name=value.name,
        detail=value.detail or None,
        kind=types.SymbolKind(int(value.kind)),
        range=to_range(value.range),
        selection_range=to_range(value.selection_range),
        children=[to_document_symbol(child) for child in value.children],
    )


def to_symbol_information(value: kobuan.SymbolInformation) -> types.SymbolInformation:
    return types.SymbolInformation(
        name=value.name,
        kind=types.SymbolKind(int(value.kind)),
        location=to_location(value.location),
        container_name=value.container_name or None,
    )


def to_document_link(value: kobuan.DocumentLink) -> types.DocumentLink:
    return types.DocumentLink(range=to_range(value.range), target=value.target)


def to_inlay_hint(value: kobuan.InlayHint) -> types.InlayHint:
    return types.InlayHint(
        position=types.Position(line=value.position.line, character=value.position.character),
        label=value.label,
        tooltip=value.tooltip or None,
        padding_left=True,
    )


def to_code_lens(value: kobuan.CodeLens, uri: str, command: str) -> types.CodeLens:
    """A lens whose command shows its places, with the arguments of VS Code's
    editor.action.showReferences: the document, where to show them, and them."""
    return types.CodeLens(
        range=to_range(value.range),
        command=types.Command(
            title=value.title,
            command=command,
            arguments=[uri, types.Position(line=value.range.start.line, character=value.range.start.character),
                       [to_location(location) for location in value.locations]],
        ),
    )
