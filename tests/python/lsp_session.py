"""Drives `kobu serve` as a real subprocess over stdio with pygls's client.

The tests stay plain functions: `asynchronous` runs an async test on a fresh
event loop, and `serve` starts, initialises and finally shuts down the
server. Published diagnostics and shown messages are queued as they arrive,
so a test waits for them instead of sleeping.
"""

import asyncio
import collections
import contextlib
import functools
from pathlib import Path
from typing import Optional
from urllib.parse import unquote, urlparse

from lsprotocol import types
from pygls.lsp.client import BaseLanguageClient

TIMEOUT = 30

CLIENT_CAPABILITIES = types.ClientCapabilities(
    workspace=types.WorkspaceClientCapabilities(
        workspace_folders=True,
        file_operations=types.FileOperationClientCapabilities(will_rename=True, did_delete=True),
    ),
)

# A client as a current editor is: it watches files for the server, takes
# versioned document changes and shows progress.
FULL_CAPABILITIES = types.ClientCapabilities(
    workspace=types.WorkspaceClientCapabilities(
        workspace_folders=True,
        file_operations=types.FileOperationClientCapabilities(
            will_rename=True, did_rename=True, did_create=True, did_delete=True
        ),
        did_change_watched_files=types.DidChangeWatchedFilesClientCapabilities(dynamic_registration=True),
        workspace_edit=types.WorkspaceEditClientCapabilities(
            document_changes=True, resource_operations=[types.ResourceOperationKind.Create]
        ),
    ),
    window=types.WindowClientCapabilities(work_done_progress=True),
)


def asynchronous(test):
    @functools.wraps(test)
    def run(*args, **kwargs):
        asyncio.run(asyncio.wait_for(test(*args, **kwargs), TIMEOUT))

    return run


def position(point: tuple[int, int]) -> types.Position:
    return types.Position(line=point[0], character=point[1])


def span(value: types.Range) -> tuple[tuple[int, int], tuple[int, int]]:
    return (value.start.line, value.start.character), (value.end.line, value.end.character)


def uri_path(uri: str) -> Path:
    return Path(unquote(urlparse(uri).path))


class Session:
    def __init__(self, client: BaseLanguageClient):
        self.client = client
        self.capabilities: Optional[types.ServerCapabilities] = None
        self.stderr = ""
        self._versions: dict[str, int] = {}
        self._published: dict[str, asyncio.Queue] = collections.defaultdict(asyncio.Queue)
        self._messages: asyncio.Queue = asyncio.Queue()
        # What the server asked of the client and told it, in order.
        self.registrations: asyncio.Queue = asyncio.Queue()
        self.progress: asyncio.Queue = asyncio.Queue()

        @client.feature(types.CLIENT_REGISTER_CAPABILITY)
        def register(params: types.RegistrationParams):
            for registration in params.registrations:
                self.registrations.put_nowait(registration)

        @client.feature(types.WINDOW_WORK_DONE_PROGRESS_CREATE)
        def create_progress(params: types.WorkDoneProgressCreateParams):
            self.progress.put_nowait(("create", params.token))

        @client.feature(types.PROGRESS)
        def progress(params: types.ProgressParams):
            self.progress.put_nowait((params.value.get("kind"), params.value))

        @client.feature(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
        def published(params: types.PublishDiagnosticsParams):
            self._published[params.uri].put_nowait(params.diagnostics)

        @client.feature(types.WINDOW_SHOW_MESSAGE)
        def shown(params: types.ShowMessageParams):
            self._messages.put_nowait(params)

    async def diagnostics(self, uri: str) -> list[types.Diagnostic]:
        """The next diagnostics published for `uri`."""
        return await asyncio.wait_for(self._published[uri].get(), TIMEOUT)

    async def message(self) -> types.ShowMessageParams:
        return await asyncio.wait_for(self._messages.get(), TIMEOUT)

    async def open(self, uri: str, text: str) -> list[types.Diagnostic]:
        self._versions[uri] = 1
        self.client.text_document_did_open(
            types.DidOpenTextDocumentParams(
                text_document=types.TextDocumentItem(uri=uri, language_id="kobu", version=1, text=text)
            )
        )
        return await self.diagnostics(uri)

    async def change(self, uri: str, text: str) -> list[types.Diagnostic]:
        self._versions[uri] += 1
        self.client.text_document_did_change(
            types.DidChangeTextDocumentParams(
                text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=self._versions[uri]),
                content_changes=[types.TextDocumentContentChangeEvent_Type2(text=text)],
            )
        )
        return await self.diagnostics(uri)

    async def edit(self, uri: str, changes: list[tuple[types.Range, str]]) -> list[types.Diagnostic]:
        """Sends the changes (range, text) as one incremental notification,
        each against the text the ones before it left."""
        self._versions[uri] += 1
        self.client.text_document_did_change(
            types.DidChangeTextDocumentParams(
                text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=self._versions[uri]),
                content_changes=[types.TextDocumentContentChangeEvent_Type1(range=r, text=t) for r, t in changes],
            )
        )
        return await self.diagnostics(uri)

    async def code_actions(self, uri: str, at) -> list[types.CodeAction]:
        result = await self.client.text_document_code_action_async(
            types.CodeActionParams(
                text_document=types.TextDocumentIdentifier(uri=uri),
                range=types.Range(start=position(at[0]), end=position(at[1])),
                context=types.CodeActionContext(diagnostics=[]),
            )
        )
        return result or []

    def version(self, uri: str) -> int:
        return self._versions[uri]

    async def hover(self, uri: str, point) -> Optional[types.Hover]:
        return await self.client.text_document_hover_async(
            types.HoverParams(text_document=types.TextDocumentIdentifier(uri=uri), position=position(point))
        )

    async def definition(self, uri: str, point) -> Optional[types.Location]:
        return await self.client.text_document_definition_async(
            types.DefinitionParams(text_document=types.TextDocumentIdentifier(uri=uri), position=position(point))
        )

    async def completion(self, uri: str, point, trigger: Optional[str], context=False) -> list[types.CompletionItem]:
        """With a trigger character, or invoked; `context=None` sends none at all."""
        if context is None:
            pass
        elif trigger is None:
            context = types.CompletionContext(trigger_kind=types.CompletionTriggerKind.Invoked)
        else:
            context = types.CompletionContext(
                trigger_kind=types.CompletionTriggerKind.TriggerCharacter, trigger_character=trigger
            )
        result = await self.client.text_document_completion_async(
            types.CompletionParams(
                text_document=types.TextDocumentIdentifier(uri=uri), position=position(point), context=context
            )
        )
        return result.items


@contextlib.asynccontextmanager
async def serve(kobu: Path, root: Path, *args: str, initialization_options=None, capabilities=CLIENT_CAPABILITIES,
                with_folder: bool = True):
    """A `kobu serve` initialised on the workspace folder `root` (started in
    it, without naming it, unless `with_folder`); after the block its
    standard error is in `session.stderr`."""
    client = BaseLanguageClient("kobu-tests", "1.0")
    session = Session(client)
    await client.start_io(str(kobu), "serve", *args, cwd=str(root))
    # The client pipes the server's standard error; drain it so that the
    # server never blocks on a full pipe.
    stderr = asyncio.create_task(client._server.stderr.read())
    folder = types.WorkspaceFolder(uri=root.resolve().as_uri(), name=root.name)
    initializing = asyncio.ensure_future(
        client.initialize_async(
            types.InitializeParams(
                capabilities=capabilities,
                root_uri=folder.uri if with_folder else None,
                workspace_folders=[folder] if with_folder else None,
                initialization_options=initialization_options,
            )
        )
    )
    # A server that dies while starting fails the test at once, with its reason.
    exited = asyncio.ensure_future(client._server.wait())
    await asyncio.wait({initializing, exited}, timeout=TIMEOUT, return_when=asyncio.FIRST_COMPLETED)
    exited.cancel()
    if not initializing.done():
        initializing.cancel()
        await client.stop()
        reason = (await stderr).decode("utf-8", errors="replace")
        raise AssertionError(f"kobu serve did not initialise:\n{reason}")
    session.capabilities = initializing.result().capabilities
    client.initialized(types.InitializedParams())
    try:
        yield session
    finally:
        await client.shutdown_async(None)
        client.exit(None)
        await client.stop()
        session.stderr = (await stderr).decode("utf-8", errors="replace")
