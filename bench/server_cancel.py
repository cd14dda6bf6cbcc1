#!/usr/bin/python3
"""How long the requests behind a cancelled long request wait in `kobu serve`.

The long request renames a folder of generated documents
(workspace/willRenameFiles), which keeps the engine busy for seconds while
its answer stays small. Each scenario starts when the engine is known to be
busy: right after the diagnostics of a change come back, the engine is on
the request queued behind that change. Times are ratios to the long request
alone, measured in the same run, since this machine is shared and noisy.

  bench/server_cancel.py [--kobu bin/kobu] [--documents 240]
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

    async def published(self, version: int) -> None:
        while not any(params.get("version") == version for params in self.diagnostics):
            await self._next()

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
                self.diagnostics.append(message["params"])
            elif "id" in message and "method" not in message:
                self.arrived[message["id"]] = (message, time.monotonic())
            self._changed.set()


def write_workspace(root: Path, documents: int) -> None:
    (root / "Kobfile").write_text("builder:\n  bibtex: refs.bib\n")
    (root / "main.kob").write_text(".Section Main\n  label: main\n")
    for folder in "abcd":
        (root / folder).mkdir()
        for i in range(documents):
            following = (i + 1) % documents
            (root / folder / f"d{i}.kob").write_text(
                f".include d{following}.kob\n.Section S{i}\n  label: {folder}{i}\n\nText .ref:{folder}{following}.\n"
            )


def long_request(request_id, root: Path, folder: str) -> dict:
    files = [{"oldUri": (root / folder).as_uri(), "newUri": (root / f"{folder}-renamed").as_uri()}]
    return {"id": request_id, "method": "workspace/willRenameFiles", "params": {"files": files}}


def hover(request_id, root: Path) -> dict:
    params = {"textDocument": {"uri": (root / "main.kob").as_uri()}, "position": HOVER_POINT}
    return {"id": request_id, "method": "textDocument/hover", "params": params}


def cancel(request_id) -> dict:
    return {"method": "$/cancelRequest", "params": {"id": request_id}}


def busy(client: Client, root: Path, version: int) -> None:
    """Changes main.kob: once its diagnostics come back, the engine is on
    what was queued behind the change."""
    uri = (root / "main.kob").as_uri()
    document = {"uri": uri, "version": version}
    changes = [{"text": f".Section V{version}\n"}]
    client.send({"method": "textDocument/didChange", "params": {"textDocument": document, "contentChanges": changes}})


def outcome(message: dict) -> str:
    return "result" if "result" in message else f"error {message['error']['code']}"


async def run(kobu: str, documents: int) -> None:
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        write_workspace(root, documents)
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

        sent = client.send(long_request("alone", root, "a"))
        _, done = await client.answer("alone")
        alone = done - sent
        print(f"long request alone ({documents} documents per folder): {alone:.2f} s")

        # Cancelled before it starts: it waits behind another long request.
        busy(client, root, 2)
        client.send(long_request("first", root, "b"))
        await client.published(2)
        sent = client.send(long_request("cancelled", root, "c"))
        client.send(cancel("cancelled"))
        client.send(hover("behind", root))
        cancelled, cancelled_at = await client.answer("cancelled")
        behind, behind_at = await client.answer("behind")
        print("cancelled while queued behind another long request:")
        print(f"  its answer ({outcome(cancelled)}) after {(cancelled_at - sent) / alone:.2f} x the long request")
        print(f"  the hover behind it ({outcome(behind)}) after {(behind_at - sent) / alone:.2f} x")

        # Cancelled while the engine runs it.
        busy(client, root, 3)
        client.send(long_request("running", root, "d"))
        await client.published(3)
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
    parser.add_argument("--documents", type=int, default=240, help="documents in each renamed folder")
    args = parser.parse_args()
    asyncio.run(run(args.kobu, args.documents))


if __name__ == "__main__":
    main()
