"""What `kobu serve` publishes for each document: the engine's syntax
diagnostics and the findings of its checks, and for a project's Kobfile what
is wrong in its settings of the checks.

Checks read other documents (references, duplicates, includes), so a change
of one document may change the findings of another: after every change the
open documents are checked again, and those whose findings changed are
published again."""

from typing import Optional

from lsprotocol import types

from kobu import convert


class Publisher:
    def __init__(self):
        # What was last published, by URI.
        self.published: dict[str, list[types.Diagnostic]] = {}

    def publish(self, ls, uri: str, version: Optional[int]) -> None:
        """Publishes the document's diagnostics, then those of the other open
        documents and of the Kobfile that changed with it."""
        self._send(ls, uri, _diagnostics(ls.analyzer, uri), version)
        self._publish_settings(ls, uri)
        self.refresh(ls, skip=uri)

    def refresh(self, ls, skip: Optional[str] = None) -> None:
        """Publishes again the diagnostics of every open document that changed."""
        for uri, document in list(ls.workspace.text_documents.items()):
            # Only files reach the engine.
            if uri == skip or not uri.startswith("file:"):
                continue
            diagnostics = _diagnostics(ls.analyzer, uri)
            if diagnostics != self.published.get(uri):
                self._send(ls, uri, diagnostics, document.version)

    def _publish_settings(self, ls, uri: str) -> None:
        kobfile, faults = ls.analyzer.check_settings(convert.document(uri))
        diagnostics = [convert.to_diagnostic(d) for d in faults]
        if kobfile and diagnostics != self.published.get(kobfile, []):
            self._send(ls, kobfile, diagnostics, None)

    def _send(self, ls, uri: str, diagnostics: list[types.Diagnostic], version: Optional[int]) -> None:
        self.published[uri] = diagnostics
        ls.publish_diagnostics(uri, diagnostics, version)


def _diagnostics(analyzer, uri: str) -> list[types.Diagnostic]:
    document = convert.document(uri)
    found = list(analyzer.explain_syntax(document)) + list(analyzer.check(document))
    return [convert.to_diagnostic(d) for d in found]
