"""pygls's copies of the open documents, kept in step with the editor's.

pygls applies an incremental change by splitting the whole text into lines
and writing every line out again: tens of milliseconds per keystroke in a
megabyte of text, more than the engine takes for the same keystroke.
`SplicingTextDocument` splices the text at the changed lines instead, and
gives the same text as pygls does. It splices only when the text is read:
the engine keeps its own text, so the server reads this one only when the
engine cannot take a change, and brings it up to date when the engine is
idle (kobu.protocol); a keystroke does not wait for it.
"""

import collections
from collections.abc import Sequence
from typing import Optional

from lsprotocol import types
from pygls.workspace import TextDocument, Workspace

# Where str.splitlines, which pygls counts lines with, breaks a line besides
# "\n" and "\r\n"; a text that holds one is left to pygls.
_OTHER_LINE_ENDS = ("\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\x85", "\u2028", "\u2029")


class _Lines(Sequence):
    """The text's lines as str.splitlines(True) gives them, for a text whose
    lines end in "\\n" or "\\r\\n" only, without splitting the whole text."""

    def __init__(self, source: str):
        self.source = source
        self._count = source.count("\n") + (1 if source and not source.endswith("\n") else 0)
        # A change reads its lines several times over: each is found once.
        self._starts: dict[int, int] = {}

    def __len__(self) -> int:
        return self._count

    def start(self, line: int) -> int:
        """Where the line starts; the text's length past its last line."""
        if line >= self._count:
            return len(self.source)
        if line not in self._starts:
            offset = 0
            for _ in range(line):
                offset = self.source.index("\n", offset) + 1
            self._starts[line] = offset
        return self._starts[line]

    def __getitem__(self, line):
        if isinstance(line, slice):
            raise TypeError("the lines of a document are read one by one")
        if line < 0:
            line += self._count
        if not 0 <= line < self._count:
            raise IndexError(line)
        start = self.start(line)
        end = self.source.find("\n", start)
        return self.source[start:] if end < 0 else self.source[start:end + 1]


def _splits_like_pygls(source: str) -> bool:
    return source.count("\r") == source.count("\r\n") and not any(end in source for end in _OTHER_LINE_ENDS)


class SplicingTextDocument(TextDocument):
    def __init__(self, *args, **kwargs):
        # The incremental changes received and not yet spliced, in order.
        self._waiting: collections.deque = collections.deque()
        super().__init__(*args, **kwargs)

    @property
    def source(self) -> str:
        self.catch_up()
        return super().source

    def catch_up(self) -> None:
        """Splices the changes that wait."""
        if self._waiting:
            # Each change reads the text that those before it left, which
            # reads nothing of the changes after it.
            waiting, self._waiting = self._waiting, collections.deque()
            try:
                while waiting:
                    self._splice(waiting.popleft())
            finally:
                self._waiting.extendleft(reversed(waiting))

    def _apply_incremental_change(self, change: types.TextDocumentContentChangeEvent_Type1) -> None:
        self._waiting.append(change)

    def _apply_full_change(self, change: types.TextDocumentContentChangeEvent) -> None:
        self._waiting.clear()
        super()._apply_full_change(change)

    def _splice(self, change: types.TextDocumentContentChangeEvent_Type1) -> None:
        source = self.source
        client = change.range
        reversed_range = (client.end.line, client.end.character) < (client.start.line, client.start.character)
        if reversed_range or not _splits_like_pygls(source):
            super()._apply_incremental_change(change)
            return
        lines = _Lines(source)
        range_ = self._position_codec.range_from_client_units(lines, client)
        start_line, start_column = range_.start.line, range_.start.character
        end_line, end_column = range_.end.line, range_.end.character
        if start_line == len(lines):
            self._source = source + change.text
            return
        start = lines.start(start_line)
        end = lines.start(end_line)
        start_text = lines[start_line]
        end_text = lines[end_line] if end_line < len(lines) else ""
        # One copy of the text, where a chain of + would make one per piece.
        self._source = "".join(
            (source[:start], start_text[:start_column], change.text, end_text[end_column:], source[end + len(end_text):])
        )


class SplicingWorkspace(Workspace):
    def _create_text_document(
        self,
        doc_uri: str,
        source: Optional[str] = None,
        version: Optional[int] = None,
        language_id: Optional[str] = None,
    ) -> TextDocument:
        return SplicingTextDocument(
            doc_uri,
            source=source,
            version=version,
            language_id=language_id,
            sync_kind=self._sync_kind,
            position_codec=self._position_codec,
        )
