"""`kobu serve`: the Kobu language server over stdio.

A routing table: each handler converts the editor's request, calls the engine
and converts the answer back; ROUTES binds each method to its handler, the
options it registers and the empty answer of its kind. Everything else, from
reading the stream to cancellation and failures, is kobu.protocol's: the
handlers run one at a time on the thread that owns the engine, in the order
the editor sent their messages.
"""

import logging
import os
import uuid
from pathlib import Path
from typing import Optional

import kobuan
from lsprotocol import types
from pygls.uris import to_fs_path

from kobu import __version__, convert
from kobu.diagnostics import Publisher
from kobu.engine import DEFAULT_DIALECT, UsageError, load_dialect
from kobu.protocol import ENGINE_ERRORS, ProtocolServer, Route
from kobu.token_results import TokenResults

logger = logging.getLogger(__name__)

# The token types the engine names, all standard ones of the protocol, in the
# order of the legend it is sent.
TOKEN_TYPES = ["keyword", "string", "property", "enum", "number", "comment", "type", "modifier", "operator",
               "namespace", "macro", "variable"]
TRIGGER_CHARACTERS = [".", ":", "#", "@"]
# The client's command that a code lens runs with (uri, position, locations),
# as VS Code's editor.action.showReferences takes them.
SHOW_REFERENCES = "kobu.showReferences"


class KobuLanguageServer(ProtocolServer):
    def __init__(self, analyzer, dialect: Optional[Path]):
        super().__init__(
            "kobu",
            __version__,
            engine=analyzer,
            cancelled=(kobuan.RequestCancelled,),
            text_document_sync_kind=types.TextDocumentSyncKind.Incremental,
        )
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
        # The workspace folders the editor named, loaded once `initialized` came.
        self.folders: list[str] = []
        # Without workspace folders: the project folders and the lone folders
        # loaded for the documents opened so far.
        self.served_projects: set[Path] = set()
        self.served_folders: set[Path] = set()


def initialize(ls: KobuLanguageServer, params: types.InitializeParams):
    # The engine counts characters in UTF-16 code units only, whatever other
    # encodings the client offers; the answer to initialize, which carries
    # these capabilities, is sent once this handler returns.
    ls.server_capabilities.position_encoding = types.PositionEncodingKind.Utf16
    ls.folders = _workspace_uris(params)
    if ls.dialect is None:
        ls.dialect = _client_dialect(ls, params.initialization_options, ls.folders)
    options = params.initialization_options
    ls.inlay_hints = isinstance(options, dict) and options.get("inlayHints") is True


def initialized(ls: KobuLanguageServer, params: types.InitializedParams):
    # Loading waits for the answer to initialize, so that the editor is not
    # kept waiting, and for the client's readiness to show progress.
    _watch_files(ls)
    for uri in ls.folders:
        _load_workspace(ls, uri)


def _client_dialect(ls: KobuLanguageServer, options, folders: list[str]) -> Path:
    named = options.get("dialect") if isinstance(options, dict) else None
    if isinstance(named, str):
        dialect = Path(named).expanduser()
        if not dialect.is_absolute() and folders:
            # Settings name paths within the project, whatever folder started the server.
            dialect = Path(to_fs_path(folders[0])) / dialect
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
        with _LoadProgress(ls, uri) as progress:
            ls.analyzer.load_workspace_with_progress(uri, progress.report)
    except ENGINE_ERRORS as error:
        logger.error("loading the workspace folder %s failed: %s", uri, error)
        ls.show_message(f"Kobu: cannot load the workspace folder {uri}: {error}", types.MessageType.Error)
        return
    skipped = ls.analyzer.load_warnings()
    for warning in skipped:
        logger.warning("%s", warning)
    if skipped:
        more = f" and {len(skipped) - 1} more (see the server's log)" if len(skipped) > 1 else ""
        ls.show_message(f"Kobu: {skipped[0]}{more}", types.MessageType.Warning)


class _LoadProgress:
    """The progress of a load in the editor, where the client shows progress
    the server starts; the engine reports counts between batches of
    documents, on the thread that runs it."""

    # How long the client may take to accept a progress token.
    CREATE_SECONDS = 5

    def __init__(self, ls: KobuLanguageServer, uri: str):
        self.ls = ls
        self.token: Optional[str] = None
        window = ls.client_capabilities.window
        if window and window.work_done_progress:
            self.token = f"kobu-load-{uuid.uuid4()}"
        self.folder = Path(to_fs_path(uri)).name or uri

    def __enter__(self):
        if self.token is not None:
            try:
                self.ls.progress.create(self.token).result(self.CREATE_SECONDS)
            except Exception as error:
                logger.info("the client took no progress token (%s): loading without progress", error)
                self.token = None
        if self.token is not None:
            self.ls.progress.begin(
                self.token,
                types.WorkDoneProgressBegin(title=f"Loading {self.folder}", cancellable=False, percentage=0),
            )
        return self

    def report(self, done: int, total: int) -> None:
        if self.token is not None:
            percentage = 100 * done // total if total else 100
            self.ls.progress.report(
                self.token, types.WorkDoneProgressReport(message=f"{done}/{total} documents", percentage=percentage)
            )

    def __exit__(self, *failure):
        if self.token is not None:
            self.ls.progress.end(self.token, types.WorkDoneProgressEnd())
            self.ls.progress.tokens.pop(self.token, None)
        return False


def _watch_files(ls: KobuLanguageServer) -> None:
    """Asks the client to report changes on disk, where it can register that."""
    workspace = ls.client_capabilities.workspace
    watching = workspace.did_change_watched_files if workspace else None
    if not (watching and watching.dynamic_registration):
        return
    globs = ["**/*.kob", "**/Kobfile"]
    if ls.dialect is not None and ls.dialect != DEFAULT_DIALECT:
        globs.append(str(ls.dialect.resolve()))
    options = types.DidChangeWatchedFilesRegistrationOptions(
        watchers=[types.FileSystemWatcher(glob_pattern=glob) for glob in globs]
    )
    registration = types.Registration(
        id="kobu-watched-files", method=types.WORKSPACE_DID_CHANGE_WATCHED_FILES, register_options=options
    )
    ls.register_capability(types.RegistrationParams(registrations=[registration]))


def did_change_workspace_folders(ls: KobuLanguageServer, params: types.DidChangeWorkspaceFoldersParams):
    for folder in params.event.removed:
        ls.analyzer.unload_workspace(folder.uri)
    for folder in params.event.added:
        _load_workspace(ls, folder.uri)


def did_change_watched_files(ls: KobuLanguageServer, params: types.DidChangeWatchedFilesParams):
    changed = False
    for change in params.changes:
        if not change.uri.startswith("file:"):
            continue
        if ls.dialect is not None and _same_file(change.uri, ls.dialect):
            _reload_dialect(ls)
        elif change.type == types.FileChangeType.Created:
            changed |= ls.analyzer.file_created(change.uri)
        elif change.type == types.FileChangeType.Changed:
            changed |= ls.analyzer.file_changed(change.uri)
        else:
            changed |= ls.analyzer.file_deleted(change.uri)
    if changed:
        _publish_open_diagnostics(ls)


def _same_file(uri: str, path: Path) -> bool:
    return os.path.normpath(to_fs_path(uri)) == os.path.normpath(path.resolve())


def _reload_dialect(ls: KobuLanguageServer) -> None:
    """All or nothing: a dialect that no longer loads leaves the one in force."""
    try:
        warnings = load_dialect(ls.analyzer, ls.dialect)
    except UsageError as error:
        logger.error("%s", error)
        ls.show_message(f"Kobu: {error}; the dialect loaded before stays in force", types.MessageType.Error)
        return
    logger.info("dialect %s loaded again", ls.dialect)
    for warning in warnings:
        logger.warning("%s", warning)
        ls.show_message(f"Kobu: {warning}", types.MessageType.Warning)
    _publish_open_diagnostics(ls)


def _publish_open_diagnostics(ls: KobuLanguageServer) -> None:
    """What the open documents' problems are now that others changed."""
    for document in list(ls.workspace.text_documents.values()):
        if document.uri.startswith("file:"):
            _publish_diagnostics(ls, document.uri)


def _publish_diagnostics(ls: KobuLanguageServer, uri: str) -> None:
    ls.diagnostics.publish(ls, uri)


def did_open(ls: KobuLanguageServer, params: types.DidOpenTextDocumentParams):
    document = params.text_document
    if not ls.folders:
        _serve_project_of(ls, document.uri)
    ls.analyzer.open_document(convert.document(document.uri))
    # The editor's buffer may differ from the file on disk.
    ls.analyzer.document_did_change(convert.document(document.uri), document.text)
    _publish_diagnostics(ls, document.uri)


def _serve_project_of(ls: KobuLanguageServer, uri: str) -> None:
    """Without a workspace folder, each opened file brings its project: the
    nearest folder above it that holds a Kobfile, or else the documents of
    its own folder alone. The home folder and the file system's root are
    never walked."""
    path = Path(to_fs_path(uri))
    if path.parent in ls.served_folders or any(path.is_relative_to(folder) for folder in ls.served_projects):
        return
    home = Path.home()
    for folder in path.parents:
        if folder == home or folder == folder.parent:
            break
        if (folder / "Kobfile").is_file():
            ls.served_projects.add(folder)
            _load_workspace(ls, folder.as_uri())
            return
    ls.served_folders.add(path.parent)
    try:
        ls.analyzer.load_folder(path.parent.as_uri())
    except ENGINE_ERRORS as error:
        logger.error("loading the folder %s failed: %s", path.parent, error)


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
    _publish_diagnostics(ls, uri)


def did_close(ls: KobuLanguageServer, params: types.DidCloseTextDocumentParams):
    # Unsaved edits die with the buffer: the engine reads the file again, and
    # the problems shown are those of the file (none for a buffer never saved).
    uri = params.text_document.uri
    ls.analyzer.close_document(convert.document(uri))
    ls.tokens.forget(uri)
    _publish_diagnostics(ls, uri)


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
    return _workspace_edit(ls, ls.analyzer.rename(convert.rename_params(params)))


def prepare_rename(ls: KobuLanguageServer, params: types.PrepareRenameParams):
    return convert.to_range(ls.analyzer.prepare_rename(convert.position_params(params)))


def _workspace_edit(ls: KobuLanguageServer, edit) -> Optional[types.WorkspaceEdit]:
    """The engine's edit, with the version of each open document it touches
    where the client can refuse an edit made for another text."""
    workspace = ls.client_capabilities.workspace
    edits = workspace.workspace_edit if workspace else None
    if not (edits and edits.document_changes):
        return convert.to_workspace_edit(edit)
    return convert.to_versioned_workspace_edit(edit, _open_versions(ls))


def _open_versions(ls: KobuLanguageServer) -> dict[str, tuple[str, Optional[int]]]:
    """The client's URI and version of each open document, by its path."""
    return {
        os.path.normpath(to_fs_path(document.uri)): (document.uri, document.version)
        for document in ls.workspace.text_documents.values()
        if document.uri.startswith("file:")
    }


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
    # Nothing moves yet: the editor may still fail or cancel the move.
    pairs = [pair for rename in params.files for pair in _document_renames(rename.old_uri, rename.new_uri)]
    return _workspace_edit(ls, ls.analyzer.include_edits_for_renames(pairs))


def did_rename_files(ls: KobuLanguageServer, params: types.RenameFilesParams):
    pairs = [pair for rename in params.files for pair in _moved_documents(rename.old_uri, rename.new_uri)]
    ls.analyzer.rename_files(pairs)


def did_create_files(ls: KobuLanguageServer, params: types.CreateFilesParams):
    for file in params.files:
        ls.analyzer.file_created(file.uri)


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


def _moved_documents(old_uri: str, new_uri: str) -> list[tuple[str, str]]:
    """A folder that was renamed stands for every document now inside it."""
    new_folder = Path(to_fs_path(new_uri))
    if not new_folder.is_dir():
        return [(old_uri, new_uri)]
    old_folder = Path(to_fs_path(old_uri))
    return [((old_folder / path.relative_to(new_folder)).as_uri(), path.as_uri()) for path in _documents_in(new_folder)]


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
    Route(types.INITIALIZED, initialized),
    Route(types.WORKSPACE_DID_CHANGE_WORKSPACE_FOLDERS, did_change_workspace_folders),
    Route(types.TEXT_DOCUMENT_DID_OPEN, did_open),
    Route(types.TEXT_DOCUMENT_DID_CHANGE, did_change),
    Route(types.TEXT_DOCUMENT_DID_CLOSE, did_close),
    Route(types.TEXT_DOCUMENT_HOVER, hover, empty=None),
    Route(types.TEXT_DOCUMENT_DEFINITION, definition, empty=None),
    Route(types.TEXT_DOCUMENT_REFERENCES, references, empty=[]),
    Route(
        types.TEXT_DOCUMENT_RENAME,
        rename,
        options=types.RenameOptions(prepare_provider=True),
        empty=None,
        refused=(kobuan.RequestRefused,),
    ),
    Route(types.TEXT_DOCUMENT_PREPARE_RENAME, prepare_rename, empty=None, refused=(kobuan.RequestRefused,)),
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
    Route(types.WORKSPACE_DID_RENAME_FILES, did_rename_files, options=_DOCUMENTS_AND_FOLDERS),
    Route(types.WORKSPACE_DID_CREATE_FILES, did_create_files, options=_DOCUMENTS_AND_FOLDERS),
    Route(types.WORKSPACE_DID_CHANGE_WATCHED_FILES, did_change_watched_files),
]


def create_server(analyzer, dialect: Optional[Path]) -> KobuLanguageServer:
    """A server on `analyzer`, whose dialect, when given, is already loaded."""
    analyzer.set_token_types(TOKEN_TYPES)
    analyzer.set_token_modifiers([])
    server = KobuLanguageServer(analyzer, dialect)
    for route in ROUTES:
        server.route(route)
    return server
