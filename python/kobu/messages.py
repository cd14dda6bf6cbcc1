"""The JSON-RPC messages of the protocol: telling them apart, checking their
envelope, and finding the id of a request that cannot be read whole."""

import json
import re
from dataclasses import dataclass
from typing import Any, Optional, Union

Id = Union[int, str]

_DECODER = json.JSONDecoder()
# What the search for a top-level member steps over: strings, whole, and brackets.
_TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|[][{}]')
_COLON = re.compile(r"\s*:\s*")


@dataclass(frozen=True)
class Request:
    id: Id
    method: str
    params: Any


@dataclass(frozen=True)
class Notification:
    method: str
    params: Any


@dataclass(frozen=True)
class Response:
    """The client's answer to a request of the server."""

    id: Id
    result: Any
    error: Any


@dataclass(frozen=True)
class Invalid:
    """A JSON object that is no message; `id` when it still names a request."""

    id: Optional[Id]
    reason: str


def is_id(value: Any) -> bool:
    return isinstance(value, str) or (isinstance(value, int) and not isinstance(value, bool))


def classify(value: dict) -> Union[Request, Notification, Response, Invalid]:
    request_id = value.get("id")
    usable_id = request_id if is_id(request_id) else None
    if value.get("jsonrpc") != "2.0":
        return Invalid(usable_id, 'jsonrpc is not "2.0"')
    if "method" in value:
        method, params = value["method"], value.get("params")
        if not isinstance(method, str):
            return Invalid(usable_id, "method is not a string")
        if params is not None and not isinstance(params, (dict, list)):
            return Invalid(usable_id, "params is neither an object nor an array")
        if "id" not in value:
            return Notification(method, params)
        if usable_id is None:
            return Invalid(None, "id is neither a number nor a string")
        return Request(usable_id, method, params)
    if usable_id is not None and ("result" in value or "error" in value):
        return Response(usable_id, value.get("result"), value.get("error"))
    return Invalid(usable_id, "neither a request, a notification nor a response")


def recover_id(data: bytes) -> Optional[Id]:
    """The id of the request that `data` holds, read whole or not: the
    "id" member of the object it starts with. None when there is none, or
    when the object looks like a response, whose id is not the client's to
    wait for."""
    text = data.decode("utf-8", "replace")
    start = len(text) - len(text.lstrip())
    if not text.startswith("{", start):
        return None
    try:
        value, _ = _DECODER.raw_decode(text, start)
    except (ValueError, RecursionError):
        members = _top_level_members(text, start)
    else:
        members = value if isinstance(value, dict) else {}
    if "method" not in members and ("result" in members or "error" in members):
        return None
    request_id = members.get("id")
    return request_id if is_id(request_id) else None


def _top_level_members(text: str, start: int) -> dict[str, Any]:
    """The members of the object at `start` that can be read, as far as the
    text goes; a value that cannot be read stands as None."""
    members, depth = {}, 0
    for token in _TOKEN.finditer(text, start):
        kind = token.group()
        if kind in "[{":
            depth += 1
        elif kind in "]}":
            depth -= 1
            if depth == 0:
                break
        elif depth == 1 and (colon := _COLON.match(text, token.end())):
            try:
                name = json.loads(kind)
            except ValueError:
                continue
            try:
                members[name], _ = _DECODER.raw_decode(text, colon.end())
            except (ValueError, RecursionError):
                members[name] = None
    return members
