#!/usr/bin/python3
"""A keystroke in a 1 MB document through `kobu serve`: an incremental change
followed by a request for the tokens' delta since the last result, as editors
send them, against opening the document and asking for its tokens. Times are
medians from sending to the tokens' arrival, and to the arrival of the
diagnostics of the new text, with the keystroke's share of the opening, all
measured in the same run, since this machine is shared and noisy.

With --full, each keystroke asks for the whole tokens instead, as clients
that take no deltas do.

  bench/server_edits.py [--kobu bin/kobu] [--size 1000000] [--rounds 9] [--full] [--document one-part]
"""

import argparse
import asyncio
import statistics
import tempfile
import time
from pathlib import Path

from document_edits import DOCUMENTS
from server_cancel import Client

ROOT = Path(__file__).resolve().parents[1]


async def run(kobu: str, size: int, rounds: int, full: bool, document: str) -> None:
    text = DOCUMENTS[document](size)
    lines = text.split("\n")
    line = next(i for i in range(len(lines) // 2, len(lines)) if lines[i].startswith("Text of part"))
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "Kobfile").write_text("")
        (root / "doc.kob").write_text(text, encoding="utf-8")
        uri = (root / "doc.kob").as_uri()
        process = await asyncio.create_subprocess_exec(
            kobu, "serve", cwd=root, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.DEVNULL, limit=64 * 1024 * 1024,
        )
        client = Client(process)
        client.send({"id": "init", "method": "initialize", "params": {"capabilities": {}, "rootUri": root.as_uri()}})
        await client.answer("init")
        client.send({"method": "initialized", "params": {}})
        tokens = {"textDocument": {"uri": uri}}
        version = 0

        async def open_and_tokens(round_: int) -> float:
            nonlocal version
            version += 1
            sent = client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
                "uri": uri, "languageId": "kobu", "version": version, "text": text}}})
            client.send({"id": f"open-{round_}", "method": "textDocument/semanticTokens/full", "params": tokens})
            _, arrived = await client.answer(f"open-{round_}")
            published = await client.published(version)
            client.send({"method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}})
            return arrived - sent, published - sent

        result_id = None

        async def keystroke(round_: int) -> float:
            nonlocal version, result_id
            version += 1
            at = {"line": line, "character": 10}
            after = {"line": line, "character": 11}
            change = ({"range": {"start": at, "end": at}, "text": "x"} if round_ % 2 == 0 else
                      {"range": {"start": at, "end": after}, "text": ""})
            sent = client.send({"method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
            if full:
                client.send({"id": f"key-{round_}", "method": "textDocument/semanticTokens/full", "params": tokens})
            else:
                # As editors ask once they hold tokens: what changed since the last result.
                client.send({"id": f"key-{round_}", "method": "textDocument/semanticTokens/full/delta",
                             "params": {**tokens, "previousResultId": result_id}})
            answer, arrived = await client.answer(f"key-{round_}")
            result_id = answer["result"]["resultId"]
            published = await client.published(version)
            return arrived - sent, published - sent

        openings = [await open_and_tokens(i) for i in range(rounds)]
        version += 1
        client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": uri, "languageId": "kobu", "version": version, "text": text}}})
        await client.published(version)
        client.send({"id": "first", "method": "textDocument/semanticTokens/full", "params": tokens})
        result_id = (await client.answer("first"))[0]["result"]["resultId"]
        keystrokes = [await keystroke(i) for i in range(rounds * 2)]
        opening = statistics.median(tokens for tokens, _ in openings)
        print(f"document of {len(text.encode('utf-8')):,} bytes; medians of {rounds} rounds")
        print(f"{'':30}{'tokens':>17}{'diagnostics':>21}")
        for name, times in [("open + semantic tokens", openings), ("keystroke + semantic tokens", keystrokes)]:
            tokens = statistics.median(tokens for tokens, _ in times)
            diagnostics = statistics.median(diagnostics for _, diagnostics in times)
            print(f"{name:30}{tokens * 1000:9.1f} ms {tokens / opening:6.1%}"
                  f"{diagnostics * 1000:12.1f} ms {diagnostics / opening:6.1%}")
        client.send({"id": "down", "method": "shutdown"})
        await client.answer("down")
        client.send({"method": "exit"})
        await process.wait()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kobu", default=str(ROOT / "bin" / "kobu"))
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--full", action="store_true", help="ask for the whole tokens after each keystroke")
    parser.add_argument("--document", choices=DOCUMENTS, default="parts",
                        help="sections with their blocks, or the same blocks in one section")
    args = parser.parse_args()
    asyncio.run(run(args.kobu, args.size, args.rounds, args.full, args.document))


if __name__ == "__main__":
    main()
