"""The server's copy of an open document takes each incremental change by
splicing the text; it must give the text pygls gives, whatever the change,
the line ends and the characters."""

import copy
import random
import sys

import pytest
from lsprotocol import types
from pygls.workspace import TextDocument

from source_tree import ROOT

sys.path.insert(0, str(ROOT / "python"))

from kobu.documents import SplicingTextDocument  # noqa: E402

PIECES = ["a", "bc", " ", "\n", "\r\n", "\u00e9", "\U0001F600", ".ref:x", "\n\n", "  label: y\n"]
# Line ends that only str.splitlines knows: such texts take pygls's way.
RARE = ["\r", "\u2028", "\x0c"]


def text(rng: random.Random, rare: bool) -> str:
    pieces = PIECES + (RARE if rare else [])
    return "".join(rng.choice(pieces) for _ in range(rng.randrange(0, 40)))


def change(rng: random.Random, lines: int) -> types.TextDocumentContentChangeEvent_Type1:
    def position() -> types.Position:
        # Lines and characters past the end, too.
        return types.Position(line=rng.randrange(lines + 2), character=rng.randrange(12))

    start, end = position(), position()
    if rng.random() < 0.8 and (end.line, end.character) < (start.line, start.character):
        start, end = end, start
    new_text = rng.choice(["", "x", "\n", "\r\n", "\U0001F600", "ab\ncd"])
    if rng.random() < 0.05:
        # The whole text, which replaces the changes that wait too.
        return types.TextDocumentContentChangeEvent_Type2(text=new_text)
    return types.TextDocumentContentChangeEvent_Type1(range=types.Range(start=start, end=end), text=new_text)


@pytest.mark.parametrize("rare", [False, True])
def test_a_spliced_change_gives_the_text_pygls_gives(rare):
    rng = random.Random(7 if rare else 3)
    for _ in range(3000):
        source = text(rng, rare)
        # Several changes before the text is read: they wait, and are spliced in order.
        edits = [change(rng, source.count("\n") + 1) for _ in range(rng.choice([1, 1, 2, 3]))]
        ours = SplicingTextDocument("file:///a.kob", source, sync_kind=types.TextDocumentSyncKind.Incremental)
        theirs = TextDocument("file:///a.kob", source, sync_kind=types.TextDocumentSyncKind.Incremental)
        for edit in edits:
            # pygls's position codec writes into the change it reads.
            ours.apply_change(copy.deepcopy(edit))
            theirs.apply_change(copy.deepcopy(edit))
        assert ours.source == theirs.source, (source, edits)
