#!/usr/bin/python3
"""How long the requests behind a cancelled long request wait in `kobu serve`.

The long request renames a label of a large open document to a name that
is not plain, which the engine checks by reading the document again: a
parse of a few megabytes, with a small answer. Each scenario starts when the engine is known to be
busy: right after the answer of a hover comes back, the engine is on the
request queued behind that hover. Times are ratios to the long request
alone, measured in the same run, since this machine is shared and noisy.

  bench/server_cancel.py [--kobu bin/kobu] [--sections 80000]
"""

import argparse
import asyncio
import json
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
HOVER_POINT = {"line": 0, "character": 3}


class Client:
    """A bare client: framed messages out, every message in, with its arrival time."""

    def __init__(self, process):
        self.process = process
        self.arrived: dict = {}
        self.diagnostics: list = []
        self._changed = asyncio.Event()
        self._reader = asyncio.create_task(self._read())

    def send(self, message: dict) -> float:
        body = json.dumps({"jsonrpc": "2.0", **message}).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        return time.monotonic()

    async def answer(self, request_id) -> tuple[dict, float]:
        while request_id not in self.arrived:
            await self._next()
        return self.arrived[request_id]

    async def published(self, version: int) -> float:
        """When the diagnostics of the document's `version` arrived."""
        while not (times := [at for params, at in self.diagnostics if params.get("version") == version]):
            await self._next()
        return times[0]

    async def _next(self) -> None:
        self._changed.clear()
        await self._changed.wait()

    async def _read(self) -> None:
        stream = self.process.stdout
        while not stream.at_eof():
            try:
                header = await stream.readuntil(b"\r\n\r\n")
            except asyncio.IncompleteReadError:
                return
            length = int(header.split(b"Content-Length: ")[1].split(b"\r\n")[0])
            message = json.loads(await stream.readexactly(length))
            if message.get("method") == "textDocument/publishDiagnostics":
                self.diagnostics.append((message["params"], time.monotonic()))
            elif "id" in message and "method" not in message:
                self.arrived[message["id"]] = (message, time.monotonic())
            self._changed.set()


def write_workspace(root: Path) -> None:
    (root / "Kobfile").write_text("builder:\n  bibtex: refs.bib\n")
    (root / "main.kob").write_text(".Section Main\n  label: main\n")


def large_document(sections: int) -> str:
    return "".join(f".Section Part {i}\n  label: sec-{i}\n\nText with .ref:sec-{i // 2} here.\n\n\n"
                   for i in range(sections))


def long_request(request_id, root: Path) -> dict:
    # On the reference in "Text with .ref:sec-0 here." of the first section.
    return {"id": request_id, "method": "textDocument/rename",
            "params": {"textDocument": {"uri": (root / "large.kob").as_uri()}, "position": {"line": 3, "character": 16},
                       "newName": "s\u00e9c-0"}}


def hover(request_id, root: Path) -> dict:
    params = {"textDocument": {"uri": (root / "main.kob").as_uri()}, "position": HOVER_POINT}
    return {"id": request_id, "method": "textDocument/hover", "params": params}


def cancel(request_id) -> dict:
    return {"method": "$/cancelRequest", "params": {"id": request_id}}


def outcome(message: dict) -> str:
    return "result" if "result" in message else f"error {message['error']['code']}"


async def run(kobu: str, sections: int) -> None:
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        write_workspace(root)
        process = await asyncio.create_subprocess_exec(
            kobu, "serve", cwd=root, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.DEVNULL,
        )
        client = Client(process)
        client.send({"id": "init", "method": "initialize", "params": {"capabilities": {}, "rootUri": root.as_uri()}})
        await client.answer("init")
        client.send({"method": "initialized", "params": {}})
        uri = (root / "main.kob").as_uri()
        client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": uri, "languageId": "kobu", "version": 1, "text": ".Section V1\n"}}})
        await client.published(1)
        client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": (root / "large.kob").as_uri(), "languageId": "kobu", "version": 1,
            "text": large_document(sections)}}})

        client.send(hover("opened", root))
        await client.answer("opened")
        sent = client.send(long_request("alone", root))
        _, done = await client.answer("alone")
        alone = done - sent
        print(f"long request alone (a rename in a document of {sections:,} sections): {alone:.2f} s")

        # Cancelled before it starts: it waits behind another long request.
        client.send(hover("busy", root))
        client.send(long_request("first", root))
        await client.answer("busy")
        sent = client.send(long_request("cancelled", root))
        client.send(cancel("cancelled"))
        client.send(hover("behind", root))
        cancelled, cancelled_at = await client.answer("cancelled")
        behind, behind_at = await client.answer("behind")
        print("cancelled while queued behind another long request:")
        print(f"  its answer ({outcome(cancelled)}) after {(cancelled_at - sent) / alone:.2f} x the long request")
        print(f"  the hover behind it ({outcome(behind)}) after {(behind_at - sent) / alone:.2f} x")

        # Cancelled while the engine runs it: sent to an idle engine, and
        # cancelled a tenth of the way through, while the document is read
        # again (the comparison of the readings at the end is not stopped).
        client.send(hover("idle", root))
        await client.answer("idle")
        client.send(long_request("running", root))
        await asyncio.sleep(alone / 10)
        sent = client.send(cancel("running"))
        client.send(hover("after", root))
        running, running_at = await client.answer("running")
        after, after_at = await client.answer("after")
        print("cancelled while the engine runs it:")
        print(f"  its answer ({outcome(running)}) after {(running_at - sent) / alone:.2f} x the long request")
        print(f"  the hover behind it ({outcome(after)}) after {(after_at - sent) / alone:.2f} x")

        client.send({"id": "bye", "method": "shutdown"})
        await client.answer("bye")
        client.send({"method": "exit"})
        await process.wait()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kobu", default=str(ROOT / "bin" / "kobu"), help="the kobu command to measure")
    parser.add_argument("--sections", type=int, default=80_000, help="sections of the large document")
    args = parser.parse_args()
    asyncio.run(run(args.kobu, args.sections))


if __name__ == "__main__":
    main()
