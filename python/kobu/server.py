"""`kobu serve`: the Kobu language server over stdio.

A routing table: each handler converts the editor's request, calls the engine
and converts the answer back; ROUTES binds each method to its handler, the
options it registers and the empty answer of its kind. Everything else, from
reading the stream to cancellation and failures, is kobu.protocol's: the
handlers run one at a time on the thread that owns the engine, in the order
the editor sent their messages.
"""

import logging
from pathlib import Path
from typing import Optional

from lsprotocol import types
from pygls.uris import to_fs_path

from kobu import __version__, convert
from kobu.diagnostics import Publisher
from kobu.engine import DEFAULT_DIALECT, UsageError, load_dialect
from kobu.protocol import ENGINE_ERRORS, ProtocolServer, Route
from kobu.token_results import TokenResults

logger = logging.getLogger(__name__)

# The engine's capture names, in the order of the legend it is sent.
TOKEN_TYPES = ["keyword", "string", "property", "enum", "number", "comment", "type", "modifier", "operator"]
TRIGGER_CHARACTERS = [".", ":", "#", "@"]
# The client's command that a code lens runs with (uri, position, locations),
# as VS Code's editor.action.showReferences takes them.
SHOW_REFERENCES = "kobu.showReferences"


class KobuLanguageServer(ProtocolServer):
    def __init__(self, analyzer, dialect: Optional[Path]):
        super().__init__("kobu", __version__, text_document_sync_kind=types.TextDocumentSyncKind.Incremental)
        self.analyzer = analyzer
        # The dialect named on the command line, which takes precedence over
        # the client's; None until one is chosen at initialisation.
        self.dialect = dialect
        # The documents inside folders about to be deleted, by folder URI:
        # once a folder is gone, nothing tells what it held.
        self.deleting: dict[str, list[str]] = {}
        # The semantic tokens last sent for each open document.
        self.tokens = TokenResults()
        self.diagnostics = Publisher()
        # Inlay hints are off unless the client's initialization options ask
        # for them with {"inlayHints": true}.
        self.inlay_hints = False


def initialize(ls: KobuLanguageServer, params: types.InitializeParams):
    # The engine counts characters in UTF-16 code units only, whatever other
    # encodings the client offers; the answer to initialize, which carries
    # these capabilities, is sent once this handler returns.
    ls.server_capabilities.position_encoding = types.PositionEncodingKind.Utf16
    if ls.dialect is None:
        ls.dialect = _client_dialect(ls, params.initialization_options)
    options = params.initialization_options
    ls.inlay_hints = isinstance(options, dict) and options.get("inlayHints") is True
    for uri in _workspace_uris(params):
        _load_workspace(ls, uri)


def _client_dialect(ls: KobuLanguageServer, options) -> Path:
    named = options.get("dialect") if isinstance(options, dict) else None
    if isinstance(named, str):
        dialect = Path(named).expanduser()
        try:
            for warning in load_dialect(ls.analyzer, dialect):
                logger.warning("%s", warning)
                ls.show_message(f"Kobu: {warning}", types.MessageType.Warning)
            return dialect
        except UsageError as error:
            logger.error("%s", error)
            ls.show_message(f"Kobu: {error}; using the default dialect", types.MessageType.Error)
    load_dialect(ls.analyzer, DEFAULT_DIALECT)
    return DEFAULT_DIALECT


def _workspace_uris(params: types.InitializeParams) -> list[str]:
    if params.workspace_folders:
        return [folder.uri for folder in params.workspace_folders]
    if params.root_uri:
        return [params.root_uri]
    if params.root_path:
        return [Path(params.root_path).resolve().as_uri()]
    return []


def _load_workspace(ls: KobuLanguageServer, uri: str) -> None:
    try:
        ls.analyzer.load_workspace(uri)
    except ENGINE_ERRORS as error:
        logger.error("loading the workspace folder %s failed: %s", uri, error)


def did_change_workspace_folders(ls: KobuLanguageServer, params: types.DidChangeWorkspaceFoldersParams):
    for folder in params.event.added:
        _load_workspace(ls, folder.uri)


def _publish_diagnostics(ls: KobuLanguageServer, uri: str, version: Optional[int]) -> None:
    ls.diagnostics.publish(ls, uri, version)


def did_open(ls: KobuLanguageServer, params: types.DidOpenTextDocumentParams):
    document = params.text_document
    ls.analyzer.open_document(convert.document(document.uri))
    # The editor's buffer may differ from the file on disk.
    ls.analyzer.document_did_change(convert.document(document.uri), document.text)
    _publish_diagnostics(ls, document.uri, document.version)


def did_change(ls: KobuLanguageServer, params: types.DidChangeTextDocumentParams):
    # pygls has applied the changes to its copy of the document already.
    uri = params.text_document.uri
    edits = convert.text_edits(params.content_changes)
    try:
        if edits is None:
            ls.analyzer.document_did_change(convert.document(uri), ls.workspace.get_text_document(uri).source)
        else:
            ls.analyzer.document_did_edit(convert.document(uri), edits)
    except (IndexError, *ENGINE_ERRORS) as error:
        # An edit out of range changed nothing in the engine: it takes the
        # text as pygls's copy holds it, so that the two stay in step.
        logger.warning("%s: the change cannot be applied (%s); taking the whole text", uri, error)
        ls.analyzer.document_did_change(convert.document(uri), ls.workspace.get_text_document(uri).source)
    _publish_diagnostics(ls, uri, params.text_document.version)


def did_close(ls: KobuLanguageServer, params: types.DidCloseTextDocumentParams):
    # Unsaved edits die with the buffer: the engine reads the file again.
    ls.analyzer.close_document(convert.document(params.text_document.uri))
    ls.tokens.forget(params.text_document.uri)
    ls.diagnostics.refresh(ls)


def hover(ls: KobuLanguageServer, params: types.HoverParams):
    description = ls.analyzer.hover(convert.position_params(params))
    if not description:
        return None
    return types.Hover(contents=types.MarkupContent(kind=types.MarkupKind.Markdown, value=description))


def definition(ls: KobuLanguageServer, params: types.DefinitionParams):
    return convert.to_location(ls.analyzer.go_to_definition(convert.definition_params(params)))


def references(ls: KobuLanguageServer, params: types.ReferenceParams):
    return [convert.to_location(location) for location in ls.analyzer.references(convert.reference_params(params))]


def rename(ls: KobuLanguageServer, params: types.RenameParams):
    return convert.to_workspace_edit(ls.analyzer.rename(convert.rename_params(params)))


def completion(ls: KobuLanguageServer, params: types.CompletionParams):
    items = ls.analyzer.complete(convert.completion_params(params))
    return types.CompletionList(is_incomplete=False, items=[convert.to_completion_item(item) for item in items])


def folding_range(ls: KobuLanguageServer, params: types.FoldingRangeParams):
    ranges = (convert.to_folding_range(r) for r in ls.analyzer.folding_ranges(convert.document(params.text_document.uri)))
    return [r for r in ranges if r is not None]


def semantic_tokens_full(ls: KobuLanguageServer, params: types.SemanticTokensParams):
    uri = params.text_document.uri
    return ls.tokens.full(uri, list(ls.analyzer.semantic_tokens(convert.document(uri))))


def semantic_tokens_delta(ls: KobuLanguageServer, params: types.SemanticTokensDeltaParams):
    uri = params.text_document.uri
    return ls.tokens.delta(uri, params.previous_result_id, list(ls.analyzer.semantic_tokens(convert.document(uri))))


def semantic_tokens_range(ls: KobuLanguageServer, params: types.SemanticTokensRangeParams):
    data = ls.analyzer.semantic_tokens_range(convert.document(params.text_document.uri), convert.range_(params.range))
    return types.SemanticTokens(data=list(data))


def code_action(ls: KobuLanguageServer, params: types.CodeActionParams):
    actions = ls.analyzer.code_actions(convert.document(params.text_document.uri), convert.range_(params.range))
    can_create = convert.can_create_files(ls.client_capabilities)
    return [action for action in (convert.to_code_action(a, can_create) for a in actions) if action is not None]
def document_symbol(ls: KobuLanguageServer, params: types.DocumentSymbolParams):
    symbols = ls.analyzer.document_symbols(convert.document(params.text_document.uri))
    return [convert.to_document_symbol(symbol) for symbol in symbols]


def workspace_symbol(ls: KobuLanguageServer, params: types.WorkspaceSymbolParams):
    return [convert.to_symbol_information(symbol) for symbol in ls.analyzer.workspace_symbols(params.query)]


def document_link(ls: KobuLanguageServer, params: types.DocumentLinkParams):
    links = ls.analyzer.document_links(convert.document(params.text_document.uri))
    return [convert.to_document_link(link) for link in links]


def inlay_hint(ls: KobuLanguageServer, params: types.InlayHintParams):
    if not ls.inlay_hints:
        return []
    hints = ls.analyzer.inlay_hints(convert.document(params.text_document.uri), convert.range_(params.range))
    return [convert.to_inlay_hint(hint) for hint in hints]


def code_lens(ls: KobuLanguageServer, params: types.CodeLensParams):
    uri = params.text_document.uri
    return [convert.to_code_lens(lens, uri, SHOW_REFERENCES) for lens in ls.analyzer.code_lenses(convert.document(uri))]


def will_rename_files(ls: KobuLanguageServer, params: types.RenameFilesParams):
    pairs = [pair for rename in params.files for pair in _document_renames(rename.old_uri, rename.new_uri)]
    return convert.to_workspace_edit(ls.analyzer.rename_files(pairs))


def _documents_in(folder: Path) -> list[Path]:
    return [path for path in sorted(folder.rglob("*.kob")) if path.is_file()]


def _document_renames(old_uri: str, new_uri: str) -> list[tuple[str, str]]:
    """The engine moves documents, not folders: a folder about to be renamed
    stands for every document inside it (the folder is still on disk)."""
    old_folder = Path(to_fs_path(old_uri))
    if not old_folder.is_dir():
        return [(old_uri, new_uri)]
    new_folder = Path(to_fs_path(new_uri))
    return [(path.as_uri(), (new_folder / path.relative_to(old_folder)).as_uri()) for path in _documents_in(old_folder)]


def will_delete_files(ls: KobuLanguageServer, params: types.DeleteFilesParams):
    for file in params.files:
        folder = Path(to_fs_path(file.uri))
        if folder.is_dir():
            ls.deleting[file.uri] = [path.as_uri() for path in _documents_in(folder)]


def did_delete_files(ls: KobuLanguageServer, params: types.DeleteFilesParams):
    # The engine unloads documents, not folders: a deleted folder stands for
    # the documents it held when its deletion was announced.
    uris = [uri for file in params.files for uri in [file.uri, *ls.deleting.pop(file.uri, [])]]
    ls.analyzer.did_delete_files(uris)
    ls.diagnostics.refresh(ls)


_DOCUMENTS_AND_FOLDERS = types.FileOperationRegistrationOptions(
    filters=[
        types.FileOperationFilter(
            scheme="file",
            pattern=types.FileOperationPattern(glob="**/*.kob", matches=types.FileOperationPatternKind.File),
        ),
        types.FileOperationFilter(
            scheme="file",
            pattern=types.FileOperationPattern(glob="**/*", matches=types.FileOperationPatternKind.Folder),
        ),
    ]
)

ROUTES = [
    Route(types.INITIALIZE, initialize),
    Route(types.WORKSPACE_DID_CHANGE_WORKSPACE_FOLDERS, did_change_workspace_folders),
    Route(types.TEXT_DOCUMENT_DID_OPEN, did_open),
    Route(types.TEXT_DOCUMENT_DID_CHANGE, did_change),
    Route(types.TEXT_DOCUMENT_DID_CLOSE, did_close),
    Route(types.TEXT_DOCUMENT_HOVER, hover, empty=None),
    Route(types.TEXT_DOCUMENT_DEFINITION, definition, empty=None),
    Route(types.TEXT_DOCUMENT_REFERENCES, references, empty=[]),
    Route(types.TEXT_DOCUMENT_RENAME, rename, empty=None),
    Route(
        types.TEXT_DOCUMENT_COMPLETION,
        completion,
        options=types.CompletionOptions(trigger_characters=TRIGGER_CHARACTERS),
        empty=types.CompletionList(is_incomplete=False, items=[]),
    ),
    Route(types.TEXT_DOCUMENT_FOLDING_RANGE, folding_range, empty=[]),
    Route(
        types.TEXT_DOCUMENT_SEMANTIC_TOKENS_FULL,
        semantic_tokens_full,
        options=types.SemanticTokensLegend(token_types=TOKEN_TYPES, token_modifiers=[]),
        empty=types.SemanticTokens(data=[]),
    ),
    Route(types.TEXT_DOCUMENT_SEMANTIC_TOKENS_FULL_DELTA, semantic_tokens_delta, empty=types.SemanticTokens(data=[])),
    Route(types.TEXT_DOCUMENT_SEMANTIC_TOKENS_RANGE, semantic_tokens_range, empty=types.SemanticTokens(data=[])),
    Route(
        types.TEXT_DOCUMENT_CODE_ACTION,
        code_action,
        options=types.CodeActionOptions(code_action_kinds=[types.CodeActionKind.QuickFix]),
        empty=[],
    ),
    Route(types.WORKSPACE_WILL_RENAME_FILES, will_rename_files, options=_DOCUMENTS_AND_FOLDERS, empty=None),
    Route(types.WORKSPACE_WILL_DELETE_FILES, will_delete_files, options=_DOCUMENTS_AND_FOLDERS, empty=None),
    Route(types.WORKSPACE_DID_DELETE_FILES, did_delete_files, options=_DOCUMENTS_AND_FOLDERS),
    Route(types.TEXT_DOCUMENT_DOCUMENT_SYMBOL, document_symbol, empty=[]),
    Route(types.WORKSPACE_SYMBOL, workspace_symbol, empty=[]),
    Route(
        types.TEXT_DOCUMENT_DOCUMENT_LINK,
        document_link,
        options=types.DocumentLinkOptions(resolve_provider=False),
        empty=[],
    ),
    Route(types.TEXT_DOCUMENT_INLAY_HINT, inlay_hint, options=types.InlayHintOptions(resolve_provider=False), empty=[]),
    Route(types.TEXT_DOCUMENT_CODE_LENS, code_lens, options=types.CodeLensOptions(resolve_provider=False), empty=[]),
]


def create_server(analyzer, dialect: Optional[Path]) -> KobuLanguageServer:
    """A server on `analyzer`, whose dialect, when given, is already loaded."""
    analyzer.set_token_types(TOKEN_TYPES)
    analyzer.set_token_modifiers([])
    server = KobuLanguageServer(analyzer, dialect)
    for route in ROUTES:
        server.route(route)
    return server
