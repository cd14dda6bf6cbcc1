"""What `kobu serve` publishes for each document: the engine's syntax
diagnostics and the findings of its checks, and for a project's Kobfile what
is wrong in its settings of the checks.

Checks read other documents (references, duplicates, includes), so a change
of one document may change the findings of another: after every change the
open documents are checked again, and those whose findings changed are
published again.

Publishing waits until the requests the editor sent are answered (the
server's `later`): a keystroke's tokens come first, its diagnostics right
after them, and a document changed again before its diagnostics went out is
checked once, as it then stands."""

import functools
from typing import Optional

from lsprotocol import types

from kobu import convert


class Publisher:
    def __init__(self):
        # What was last published, by URI, as the protocol writes it.
        self.published: dict[str, list[dict]] = {}
        # The documents whose diagnostics wait to be published; True for
        # those sent even if unchanged.
        self._waiting: dict[str, bool] = {}

    def publish(self, ls, uri: str) -> None:
        """Publishes the document's diagnostics, then those of the Kobfile
        and of the other open documents that changed with it."""
        self._schedule(ls, uri, always=True)
        self.refresh(ls, skip=uri)

    def refresh(self, ls, skip: Optional[str] = None) -> None:
        """Publishes again the diagnostics of every open document that changed."""
        for uri in list(ls.workspace.text_documents):
            # Only files reach the engine.
            if uri != skip and uri.startswith("file:"):
                self._schedule(ls, uri, always=False)

    def _schedule(self, ls, uri: str, always: bool) -> None:
        self._waiting[uri] = self._waiting.get(uri, False) or always
        ls.later(("diagnostics", uri), functools.partial(self._publish_now, ls, uri))

    def _publish_now(self, ls, uri: str) -> None:
        always = self._waiting.pop(uri, False)
        diagnostics = _diagnostics(ls.analyzer, uri)
        if always or diagnostics != self.published.get(uri):
            # The version of the text the engine holds now, None once closed.
            document = ls.workspace.text_documents.get(uri)
            self._send(ls, uri, diagnostics, document.version if document else None)
        if always:
            self._publish_settings(ls, uri)

    def _publish_settings(self, ls, uri: str) -> None:
        kobfile, faults = ls.analyzer.check_settings(convert.document(uri))
        diagnostics = [convert.to_diagnostic_json(d) for d in faults]
        if kobfile and diagnostics != self.published.get(kobfile, []):
            self._send(ls, kobfile, diagnostics, None)

    def _send(self, ls, uri: str, diagnostics: list[dict], version: Optional[int]) -> None:
        self.published[uri] = diagnostics
        params = {"uri": uri, "diagnostics": diagnostics}
        if version is not None:
            params["version"] = version
        ls.notify_json(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS, params)


def _diagnostics(analyzer, uri: str) -> list[dict]:
    document = convert.document(uri)
    found = list(analyzer.explain_syntax(document)) + list(analyzer.check(document))
    return [convert.to_diagnostic_json(d) for d in found]
