#!/usr/bin/python3
"""A keystroke in a 1 MB document through `kobu serve`: an incremental change
followed by a request for the tokens' delta since the last result, as editors
send them, against opening
the document and asking for its tokens. Times are medians from sending to
the tokens' arrival, and the keystroke's share of the opening, both measured
in the same run, since this machine is shared and noisy.

  bench/server_edits.py [--kobu bin/kobu] [--size 1000000] [--rounds 9]
"""

import argparse
import asyncio
import statistics
import tempfile
import time
from pathlib import Path

from document_edits import generated_document
from server_cancel import Client

ROOT = Path(__file__).resolve().parents[1]


async def run(kobu: str, size: int, rounds: int) -> None:
    text = generated_document(size)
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
            await client.published(version)
            client.send({"method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}})
            return arrived - sent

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
            # As editors ask once they hold tokens: what changed since the last result.
            client.send({"id": f"key-{round_}", "method": "textDocument/semanticTokens/full/delta",
                         "params": {**tokens, "previousResultId": result_id}})
            answer, arrived = await client.answer(f"key-{round_}")
            result_id = answer["result"]["resultId"]
            await client.published(version)
            return arrived - sent

        opening = statistics.median([await open_and_tokens(i) for i in range(rounds)])
        version += 1
        client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": uri, "languageId": "kobu", "version": version, "text": text}}})
        await client.published(version)
        client.send({"id": "first", "method": "textDocument/semanticTokens/full", "params": tokens})
        result_id = (await client.answer("first"))[0]["result"]["resultId"]
        typing = statistics.median([await keystroke(i) for i in range(rounds * 2)])
        print(f"document of {len(text.encode('utf-8')):,} bytes; medians of {rounds} rounds")
        print(f"open + semantic tokens        {opening * 1000:9.1f} ms  100%")
        print(f"keystroke + semantic tokens   {typing * 1000:9.1f} ms  {typing / opening:5.1%}")
        client.send({"id": "down", "method": "shutdown"})
        await client.answer("down")
        client.send({"method": "exit"})
        await process.wait()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kobu", default=str(ROOT / "bin" / "kobu"))
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    asyncio.run(run(args.kobu, args.size, args.rounds))


if __name__ == "__main__":
    main()
