"""Inputs that once stopped the host, through each host: the module, `kobu
check` and `kobu serve`. They crashed the parser runtime's error handling,
were not text, or were files that never end. CI runs these tests against a
build under AddressSanitizer and UndefinedBehaviorSanitizer too, where any
fault of memory ends the process with a report."""

import asyncio
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from raw_session import raw_serve

# Each document with the piece of the diagnostics that must name its trouble
# ("" when it is only large or odd).
DOCUMENTS: dict[str, tuple[bytes, str]] = {
    "paragraphs.kob": ((".Chapter E\n\n" + 'A "x"# b\n\n\n' * 10_000).encode(), ""),
    "unclosed.kob": ((".Chapter E\n\n" + 'Broken "quote\n\n\n' * 20_000).encode(), ""),
    "one-line.kob": ((".Chapter E\n\n" + '"q"#c ' * 16_382 + "\n").encode(), ""),
    "nested-quotes.kob": ((".Chapter E\n\n" + '"a ' * 5_000 + "\n").encode(), ""),
    "deep-meta.kob": ((".Chapter E\n  a: " + "[" * 20_000 + "\n").encode(), ""),
    "invalid.kob": (b".Chapter E\n\nText \xff\xfe here \xc3(.\n", "Invalid UTF-8"),
    "binary.kob": (b"\x00\x01\x02\xff" * 1_000, "Not a text document"),
    "cr-only.kob": (b".Chapter E\r\rText.\r", ""),
}

# Every request of the module on a document, at a few places.
MODULE_SCRIPT = """
import sys
from pathlib import Path
import kobuan

root, dialect = Path(sys.argv[1]), sys.argv[2]
analyzer = kobuan.KobuAnalyzer()
analyzer.set_dialect(dialect)
analyzer.set_token_types(["keyword", "string", "property", "comment", "type"])
analyzer.load_workspace(root.as_uri())
for name in sys.argv[3:]:
    document = kobuan.TextDocumentIdentifier((root / name).as_uri())
    analyzer.diagnose(document)
    analyzer.check(document)
    analyzer.semantic_tokens(document)
    analyzer.folding_ranges(document)
    analyzer.document_symbols(document)
    analyzer.code_lenses(document)
    for line, character in [(0, 3), (2, 5), (2, 40_000), (30_000, 2)]:
        at = kobuan.Position(line, character)
        analyzer.hover(kobuan.TextDocumentPositionParams(document, at))
        analyzer.references(kobuan.ReferenceParams(document, at, True))
        analyzer.complete(kobuan.CompletionParams(document, at, None))
        try:
            analyzer.rename(kobuan.RenameParams(document, at, "renamed"))
        except kobuan.RequestRefused:
            pass
    print("answered", name)
"""


@pytest.fixture(scope="module")
def hostile(tmp_path_factory) -> Path:
    root = tmp_path_factory.mktemp("hostile")
    (root / "Kobfile").write_text("")
    for name, (data, _) in DOCUMENTS.items():
        (root / name).write_bytes(data)
    # Files that never end: the walk and the readers must pass them by.
    (root / "zero.kob").symlink_to("/dev/zero")
    os.mkfifo(root / "fifo.kob")
    return root


def no_fault(stderr: str) -> None:
    for sign in ("AddressSanitizer", "runtime error:", "Traceback", "Fatal Python error"):
        assert sign not in stderr, stderr[-4000:]


def test_the_module_answers_every_request_on_each(hostile, repo):
    finished = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(MODULE_SCRIPT), str(hostile), str(repo.default_dialect), *DOCUMENTS],
        capture_output=True, text=True, timeout=600,
        env={**os.environ, "PYTHONPATH": str(repo.build / "python")},
    )
    no_fault(finished.stderr)
    assert finished.returncode == 0, finished.stderr[-4000:]
    assert finished.stdout.split("\n")[:-1] == [f"answered {name}" for name in DOCUMENTS]


def test_kobu_check_reports_each_and_exits_with_its_verdict(hostile, kobu):
    finished = subprocess.run([str(kobu.path), "check", str(hostile)], capture_output=True, text=True, timeout=600)
    no_fault(finished.stderr)
    assert finished.returncode == 1, finished.stdout[-4000:] + finished.stderr[-4000:]
    report = finished.stdout + finished.stderr
    for name, (_, trouble) in DOCUMENTS.items():
        if trouble:
            assert any(name in line and trouble in line for line in report.splitlines()), (name, report[-4000:])


def test_kobu_serve_answers_on_each_and_exits_cleanly(hostile, kobu):
    # Each answer within the session's own time limit; all of them within a
    # longer one, since CI runs this under the sanitizers.
    asyncio.run(asyncio.wait_for(serve_each(hostile, kobu), 600))


async def serve_each(hostile: Path, kobu) -> None:
    async with raw_serve(kobu.path, hostile) as session:
        await session.initialize(hostile)
        for number, name in enumerate(DOCUMENTS):
            uri = (hostile / name).as_uri()
            text = DOCUMENTS[name][0].decode("utf-8", errors="replace")
            await session.open(uri, text)
            for method in ("textDocument/semanticTokens/full", "textDocument/foldingRange",
                           "textDocument/documentSymbol"):
                answer = await session.request(f"{number}-{method}", method, {"textDocument": {"uri": uri}})
                assert "result" in answer, (name, method, answer)
        await session.request("bye", "shutdown")
        session.send({"jsonrpc": "2.0", "method": "exit"})
        assert await session.finish() == 0
    no_fault(session.stderr)
