"""Reading the editor's messages from a byte stream that may hold anything.

A message is a header part ("Name: value" lines closed by an empty line) and
a body of exactly Content-Length bytes of UTF-8 JSON. Clients get this wrong
in many ways: no length or an unreadable one, LF for CR LF, a length that
does not match the body, bytes between messages, a body without a header.
The reader takes lines that end in LF alone as well, and a whole JSON object
as the body when the length runs past it; after anything else it cannot
frame it resynchronises on the next "Content-Length:" in the stream.
What it skips comes out as `Unreadable`, so that the server can still answer
a request whose id it finds there, and log the rest.
"""

import json
import re
from dataclasses import dataclass
from typing import Any, Optional, Union

_MARKER = b"content-length:"
_FIND_MARKER = re.compile(re.escape(_MARKER), re.IGNORECASE)
_BLANKS = re.compile(rb"[ \t\r\n]*")
_NAME = rb"[!#$%&'*+.^_`|~0-9A-Za-z-]+"
_HEADER_LINE = re.compile(rb"(" + _NAME + rb"):[ \t]*(.*?)[ \t]*")
# The start of a line that can still grow into a header line, or the empty line.
_PARTIAL_LINE = re.compile(rb"(?:" + _NAME + rb"(?::[^\n]*)?)?\r?")
# Far more than a real header part needs: what grows beyond it is garbage.
MAX_HEADER_BYTES = 1 << 16
# How much unframed input is held while it may still turn out to be a message.
MAX_UNFRAMED_BYTES = 1 << 24

_DECODER = json.JSONDecoder()


@dataclass(frozen=True)
class Message:
    """A body read as JSON: any JSON value, not only an object."""

    value: Any


@dataclass(frozen=True)
class Unreadable:
    """Input that is no readable message, and why: the bytes where its body
    would be (a header that was no use is left out)."""

    reason: str
    data: bytes


@dataclass(frozen=True)
class _Header:
    # The body's length, or None with the reason why it is unknown.
    length: Optional[int]
    problem: Optional[str]
    # Where the body starts.
    end: int


class MessageReader:
    def __init__(self):
        self._buffer = bytearray()

    def feed(self, data: bytes) -> list[Union[Message, Unreadable]]:
        """Everything that `data` completes, in the order of the stream."""
        self._buffer += data
        found = []
        while (item := self._next()) is not None:
            found.append(item)
        return found

    def close(self) -> Optional[Unreadable]:
        """What the stream left unfinished when it ended."""
        rest = bytes(self._buffer).strip()
        self._buffer.clear()
        return Unreadable("the stream ended inside a message", rest) if rest else None

    def _next(self) -> Union[Message, Unreadable, None]:
        # Blanks between messages are harmless.
        del self._buffer[:_BLANKS.match(self._buffer).end()]
        if not self._buffer:
            return None
        header = self._header()
        if header is None:
            return None
        if isinstance(header, str):
            return self._skip(0, header)
        inner = _FIND_MARKER.search(self._buffer, 1, header.end)
        if inner:
            # Bytes glued to the front of a header: the real one starts inside.
            return self._take(0, inner.start(), "not a message header")
        if header.length is None:
            # Its body can only be guessed.
            return self._skip(header.end, header.problem)
        end = header.end + header.length
        if len(self._buffer) < end:
            # A length too long would hold the message back until more input
            # comes, maybe never: a whole JSON object that came is the body.
            end = self._json_end(header.end, len(self._buffer), complete=False)
            if end is None or not _ends_message(self._buffer[end:]):
                return None
        body = bytes(self._buffer[header.end:end])
        del self._buffer[:end]
        return self._decode(body)

    def _header(self) -> Union[_Header, str, None]:
        """The header part at the start of the buffer; the reason it is none;
        or None while it may still arrive."""
        position, length, problem = 0, None, "no Content-Length header"
        while position <= MAX_HEADER_BYTES:
            end = self._buffer.find(b"\n", position)
            if end < 0:
                partial = bytes(self._buffer[position:])
                if len(partial) > MAX_HEADER_BYTES or not _PARTIAL_LINE.fullmatch(partial):
                    return "not a message header"
                return None
            line = bytes(self._buffer[position:end]).removesuffix(b"\r")
            position = end + 1
            if not line:
                return _Header(length, problem, position)
            match = _HEADER_LINE.fullmatch(line)
            if match is None:
                return "not a message header"
            if match[1].lower() == _MARKER[:-1]:
                value = match[2]
                length = int(value) if value.isdigit() else None
                problem = None if value.isdigit() else f"Content-Length {value.decode('latin-1')!r} is not a length"
        return "not a message header"

    def _skip(self, start: int, reason: str) -> Optional[Unreadable]:
        """Unframed bytes from the start of the buffer: through the JSON
        object or array at `start` once it is complete, else up to the next
        header. Until either comes, they wait, within a bound."""
        match = _FIND_MARKER.search(self._buffer, max(start, 1))
        end = match.start() if match else len(self._buffer)
        value_end = self._json_end(start, end, complete=match is not None)
        if value_end is not None:
            return self._take(start, value_end, reason)
        if match:
            return self._take(start, end, reason)
        if len(self._buffer) > MAX_UNFRAMED_BYTES:
            return self._take(start, len(self._buffer) - _marker_start(self._buffer), reason)
        return None

    def _json_end(self, start: int, end: int, complete: bool) -> Optional[int]:
        """Where the object or array at `start` ends, if it ends before `end`;
        unless `complete`, only looked for once the bytes end like one."""
        tail = bytes(self._buffer[max(start, end - 64):end]).rstrip()
        if not complete and not tail.endswith((b"}", b"]")):
            return None
        text = bytes(self._buffer[start:end]).decode("utf-8", "surrogateescape")
        first = len(text) - len(text.lstrip())
        if text[first:first + 1] not in ("{", "["):
            return None
        try:
            _, value_end = _DECODER.raw_decode(text, first)
        except (ValueError, RecursionError):
            return None
        return start + len(text[:value_end].encode("utf-8", "surrogateescape"))

    def _take(self, start: int, end: int, reason: str) -> Unreadable:
        """Drops the buffer up to `end`; what may be a body starts at `start`."""
        data = bytes(self._buffer[start:end])
        del self._buffer[:end]
        return Unreadable(reason, data)

    def _decode(self, body: bytes) -> Union[Message, Unreadable]:
        try:
            return Message(json.loads(body.decode("utf-8")))
        except (ValueError, RecursionError) as error:
            match = _FIND_MARKER.search(body, 1)
            if match is None:
                reason = "the body is not UTF-8" if isinstance(error, UnicodeDecodeError) else "the body is not JSON"
                return Unreadable(reason, body)
        # The length ran past this body into the next message: frame again
        # from that message's header.
        self._buffer[:0] = body[match.start():]
        return self._decode(body[:match.start()])


def _ends_message(rest: bytearray) -> bool:
    """Whether `rest` may be all that follows a message: blanks, then maybe the next header."""
    rest = bytes(rest).lstrip().lower()
    return rest.startswith(_MARKER) or _MARKER.startswith(rest)


def _marker_start(buffer: bytearray) -> int:
    """How many bytes at the end of `buffer` may begin a "Content-Length:"."""
    tail = bytes(buffer[-(len(_MARKER) - 1):]).lower()
    return next((n for n in range(len(tail), 0, -1) if _MARKER.startswith(tail[-n:])), 0)
