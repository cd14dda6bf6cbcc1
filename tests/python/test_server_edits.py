"""End to end: a client that sends incremental changes to `kobu serve`. After
every change, the server publishes that change's diagnostics, and after a
sequence of changes its tokens and diagnostics equal those of a server that
opens the final text."""

import random
import sys
from pathlib import Path

from lsprotocol import types

from lsp_session import asynchronous, serve

sys.path.insert(0, str(Path(__file__).parent / "engine"))
from test_document_edits import EDITED, OTHER, boundary  # noqa: E402

from annotations import utf16_length  # noqa: E402

INSERTIONS = ["x", "\n", "\r\n", "  ", '"', "%", "\u00e9", "\U0001F600", "\n  label: x", ".ref:ch-a ", "\n\n"]


def protocol_position(text: str, index: int) -> types.Position:
    start = text.rfind("\n", 0, index) + 1
    return types.Position(line=text.count("\n", 0, index), character=utf16_length(text[start:index]))


def random_change(rng: random.Random, text: str) -> tuple[tuple[types.Range, str], str]:
    start = boundary(text, rng.randrange(len(text) + 1))
    end = boundary(text, start + rng.randrange(6)) if rng.random() < 0.4 else start
    inserted = rng.choice(INSERTIONS)
    change = types.Range(start=protocol_position(text, start), end=protocol_position(text, end))
    return (change, inserted), text[:start] + inserted + text[end:]


async def tokens_of(session, uri: str) -> list[int]:
    result = await session.client.text_document_semantic_tokens_full_async(
        types.SemanticTokensParams(text_document=types.TextDocumentIdentifier(uri=uri))
    )
    return result.data


def absolute(data: list[int]) -> list[tuple[int, ...]]:
    tokens, line, start = [], 0, 0
    for delta_line, delta_start, length, kind, modifiers in zip(*[iter(data)] * 5):
        line, start = line + delta_line, (start if delta_line == 0 else 0) + delta_start
        tokens.append((line, start, length, kind, modifiers))
    return tokens


def summary(diagnostics) -> list:
    return [(d.range.start.line, d.range.start.character, d.range.end.line, d.range.end.character, d.message)
            for d in diagnostics]


@asynchronous
async def test_incremental_changes_answer_as_the_final_text(kobu, workspace):
    project = workspace({"Kobfile": "", "doc.kob": EDITED, "other.kob": OTHER})
    uri = project.uri("doc.kob")
    rng = random.Random(7)
    text = EDITED
    async with serve(kobu.path, project.root) as session:
        assert session.capabilities.text_document_sync.change == types.TextDocumentSyncKind.Incremental
        await session.open(uri, text)
        document = types.TextDocumentIdentifier(uri=uri)
        previous = await session.client.text_document_semantic_tokens_full_async(
            types.SemanticTokensParams(text_document=document))
        tokens = previous.data
        for step in range(25):
            changes = []
            for _ in range(1 if step % 4 else 3):
                change, text = random_change(rng, text)
                changes.append(change)
            # Published for this change, without a further keystroke.
            diagnostics = await session.edit(uri, changes)
            # As editors ask after a change: what changed since the last answer.
            delta = await session.client.text_document_semantic_tokens_full_delta_async(
                types.SemanticTokensDeltaParams(text_document=document, previous_result_id=previous.result_id))
            if isinstance(delta, types.SemanticTokensDelta):
                for edit in sorted(delta.edits, key=lambda e: e.start, reverse=True):
                    tokens = tokens[:edit.start] + (edit.data or []) + tokens[edit.start + edit.delete_count:]
            else:
                tokens = delta.data
            previous = delta
        assert tokens == await tokens_of(session, uri)
        lines = types.Range(start=types.Position(line=3, character=0), end=types.Position(line=12, character=0))
        ranged = await session.client.text_document_semantic_tokens_range_async(
            types.SemanticTokensRangeParams(text_document=document, range=lines))

    final = workspace({"Kobfile": "", "doc.kob": text, "other.kob": OTHER})
    async with serve(kobu.path, final.root) as fresh:
        expected = await fresh.open(final.uri("doc.kob"), text)
        assert summary(diagnostics) == summary(expected)
        expected_tokens = await tokens_of(fresh, final.uri("doc.kob"))
        assert tokens == expected_tokens
        assert absolute(ranged.data) == [token for token in absolute(expected_tokens) if 3 <= token[0] <= 12]


@asynchronous
async def test_tokens_of_a_document_past_65_536_lines_and_tokens_reach_the_client_whole(kobu, workspace):
    lines = 70_000
    text = ".Section A\n\n" + "".join(f"% {n}\n" for n in range(lines))
    project = workspace({"Kobfile": "", "doc.kob": text})
    uri = project.uri("doc.kob")
    document = types.TextDocumentIdentifier(uri=uri)
    async with serve(kobu.path, project.root) as session:
        await session.open(uri, text)
        full = await session.client.text_document_semantic_tokens_full_async(
            types.SemanticTokensParams(text_document=document))
        # After the heading's type and title, every comment line in place.
        assert [(line, start, length) for line, start, length, _, _ in absolute(full.data)[2:]] == [
            (2 + n, 0, len(f"% {n}")) for n in range(lines)]
        # A comment line added at the end comes as a delta past the last token.
        end = types.Position(line=2 + lines, character=0)
        await session.edit(uri, [(types.Range(start=end, end=end), "% last\n")])
        delta = await session.client.text_document_semantic_tokens_full_delta_async(
            types.SemanticTokensDeltaParams(text_document=document, previous_result_id=full.result_id))
        [edit] = delta.edits
        tokens = full.data[:edit.start] + (edit.data or []) + full.data[edit.start + edit.delete_count:]
        assert absolute(tokens)[-1][:3] == (2 + lines, 0, len("% last"))
        assert tokens == await tokens_of(session, uri)
        last = types.Range(start=types.Position(line=1 + lines, character=0), end=end)
        ranged = await session.client.text_document_semantic_tokens_range_async(
            types.SemanticTokensRangeParams(text_document=document, range=last))
        assert absolute(ranged.data) == absolute(tokens)[-2:]
