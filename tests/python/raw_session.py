"""Drives `kobu serve` with bytes written by hand, for what no well-behaved
client sends: broken framing, invalid messages, requests out of the
lifecycle's order, cancellations timed against the engine's work.

Everything the server sends is read as it comes, strictly framed, and kept
in arrival order with the time it arrived, so that a test waits for a
message instead of sleeping and can tell what came before what.
"""

import asyncio
import contextlib
import json
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Optional

TIMEOUT = 30


def frame(message: Any) -> bytes:
    """A message as a well-formed client sends it."""
    body = json.dumps(message).encode("utf-8")
    return b"Content-Length: %d\r\n\r\n%s" % (len(body), body)


def request(request_id, method: str, params=None) -> dict:
    message = {"jsonrpc": "2.0", "id": request_id, "method": method}
    return message if params is None else {**message, "params": params}


def notification(method: str, params=None) -> dict:
    message = {"jsonrpc": "2.0", "method": method}
    return message if params is None else {**message, "params": params}


def position_params(uri: str, line: int, character: int) -> dict:
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


@dataclass(frozen=True)
class Received:
    message: dict
    time: float


class RawSession:
    def __init__(self, process: asyncio.subprocess.Process):
        self.process = process
        self.received: list[Received] = []
        self.stderr = ""
        self.status: Optional[int] = None
        self._arrived = asyncio.Condition()
        self._reading = asyncio.create_task(self._read())
        self._errors = asyncio.create_task(process.stderr.read())

    def send(self, *messages: Any) -> None:
        """Writes framed messages, or bytes as they are, in one piece."""
        self.process.stdin.write(b"".join(m if isinstance(m, bytes) else frame(m) for m in messages))

    async def wait_for(self, accept: Callable[[dict], bool]) -> Received:
        """The first message that `accept` picks, once it has arrived."""
        async with self._arrived:
            await asyncio.wait_for(self._arrived.wait_for(lambda: self._find(accept) is not None), TIMEOUT)
            return self._find(accept)

    async def response(self, request_id) -> dict:
        return (await self.wait_for(lambda m: "method" not in m and m.get("id") == request_id)).message

    async def request(self, request_id, method: str, params=None) -> dict:
        self.send(request(request_id, method, params))
        return await self.response(request_id)

    async def initialize(self, root: Path) -> dict:
        uri = root.resolve().as_uri()
        answer = await self.request("init", "initialize", {"capabilities": {}, "rootUri": uri})
        self.send(notification("initialized", {}))
        return answer

    async def open(self, uri: str, text: str) -> dict:
        """Opens a document and waits until its diagnostics are published."""
        published = len(self.diagnostics(uri))
        item = {"uri": uri, "languageId": "kobu", "version": 1, "text": text}
        self.send(notification("textDocument/didOpen", {"textDocument": item}))
        return await self.published(uri, published)

    async def published(self, uri: str, before: int) -> dict:
        """The diagnostics published for `uri` after the first `before` ones."""
        await self.wait_for(lambda m: len(self.diagnostics(uri)) > before)
        return self.diagnostics(uri)[before]

    def diagnostics(self, uri: str) -> list[dict]:
        return [
            m.message["params"]
            for m in self.received
            if m.message.get("method") == "textDocument/publishDiagnostics" and m.message["params"]["uri"] == uri
        ]

    def loop_time(self) -> float:
        return asyncio.get_running_loop().time()

    def answered(self, request_id) -> bool:
        return self._find(lambda m: "method" not in m and m.get("id") == request_id) is not None

    def arrival(self, request_id) -> float:
        """When the response to `request_id` arrived, on the clock of `loop_time`."""
        return self._find(lambda m: "method" not in m and m.get("id") == request_id).time

    def index(self, accept: Callable[[dict], bool]) -> int:
        """Where the first message that `accept` picks came in the stream."""
        return next(i for i, m in enumerate(self.received) if accept(m.message))

    def responses(self) -> list[dict]:
        return [m.message for m in self.received if "method" not in m.message]

    async def finish(self) -> int:
        """Closes the input and returns the exit status once the server is gone."""
        if self.status is None:
            self.process.stdin.close()
            self.status = await asyncio.wait_for(self.process.wait(), TIMEOUT)
            await self._reading
            self.stderr = (await self._errors).decode("utf-8", errors="replace")
        return self.status

    def _find(self, accept) -> Optional[Received]:
        return next((m for m in self.received if accept(m.message)), None)

    async def _read(self) -> None:
        stream = self.process.stdout
        while True:
            try:
                header = await stream.readuntil(b"\r\n\r\n")
            except asyncio.IncompleteReadError as end:
                assert not end.partial, f"the output ended inside a header: {end.partial!r}"
                return
            fields = dict(line.split(b": ", 1) for line in header.strip().split(b"\r\n"))
            body = await stream.readexactly(int(fields[b"Content-Length"]))
            async with self._arrived:
                self.received.append(Received(json.loads(body), asyncio.get_running_loop().time()))
                self._arrived.notify_all()


@contextlib.asynccontextmanager
async def raw_serve(kobu: Path, root: Path):
    """A `kobu serve` started in `root`, not yet initialised; after the block
    (or `session.finish()`) its exit status is in `session.status` and its
    standard error in `session.stderr`."""
    process = await asyncio.create_subprocess_exec(
        str(kobu), "serve", cwd=str(root), stdin=asyncio.subprocess.PIPE,
        stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE, limit=1 << 26,
    )
    session = RawSession(process)
    try:
        yield session
    finally:
        if session.status is None and process.returncode is None:
            session.send(request("bye", "shutdown"), notification("exit"))
        await session.finish()
