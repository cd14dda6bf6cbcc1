"""The server keeps the protocol under any client: unreadable input, invalid
messages, the lifecycle's order, cancelled and superseded requests. Driven
over raw stdio, so that the tests write what no well-behaved client sends
and see the exact order of what the server sends back."""

import collections
import json

import pytest

from lsp_session import asynchronous
from raw_session import frame, notification, position_params, raw_serve, request

PARSE_ERROR, INVALID_REQUEST, METHOD_NOT_FOUND, INVALID_PARAMS = -32700, -32600, -32601, -32602
NOT_INITIALIZED, CANCELLED, CONTENT_MODIFIED = -32002, -32800, -32801
RESULT = "result"

DOCUMENT = ".Section Intro\n  label: intro\n\nSee .ref:intro.\n"


@pytest.fixture
def project(workspace):
    return workspace({"Kobfile": "builder:\n  bibtex: refs.bib\n", "main.kob": DOCUMENT})


def hover(request_id, uri: str) -> dict:
    """A hover on the type word of DOCUMENT's heading, which has an answer."""
    return request(request_id, "textDocument/hover", position_params(uri, 0, 3))


def outcome(response: dict):
    return RESULT if "result" in response else response["error"]["code"]


def malformed_inputs(uri: str) -> list[tuple[str, bytes, object]]:
    """(what, bytes, the answer expected: None, or an id and its outcome)."""

    def body(request_id) -> bytes:
        return json.dumps(hover(request_id, uri)).encode()

    def framed(data: bytes) -> bytes:
        return b"Content-Length: %d\r\n\r\n%s" % (len(data), data)

    return [
        ("an array", framed(b"[]"), None),
        ("a number", framed(b"1"), None),
        ("null", framed(b"null"), None),
        ("a string", framed(b'""'), None),
        ("a length that is no number", b"Content-Length: abc\r\n\r\n" + body("abc"), ("abc", PARSE_ERROR)),
        ("a negative length", b"Content-Length: -5\r\n\r\n" + body("neg"), ("neg", PARSE_ERROR)),
        ("no length", b"Content-Type: application/vscode-jsonrpc\r\n\r\n" + body("none"), ("none", PARSE_ERROR)),
        ("header lines ending in LF", b"Content-Length: %d\n\n%s" % (len(body("lf")), body("lf")), ("lf", RESULT)),
        ("bytes between messages", b"\x00garbage\xff\r\n", None),
        ("a body without a header", body("bare"), ("bare", PARSE_ERROR)),
        ("a length too short", b"Content-Length: %d\r\n\r\n%s" % (len(body("short")) - 9, body("short")), ("short", PARSE_ERROR)),
        ("a length too long", b"Content-Length: %d\r\n\r\n%s" % (len(body("long")) + 19, body("long")), ("long", PARSE_ERROR)),
        ("a body that is not UTF-8", framed(body("utf8").replace(b"main.kob", b"m\xe4in.kob")), ("utf8", PARSE_ERROR)),
        ("nesting too deep", framed(b"[" * 100_000 + b"]" * 100_000), None),
        ("a batch", framed(b"[%s]" % body("batch")), ("batch", INVALID_REQUEST)),
        ("jsonrpc 1.0", framed(json.dumps({**hover("v1", uri), "jsonrpc": "1.0"}).encode()), ("v1", INVALID_REQUEST)),
        ("a method that is no string", framed(json.dumps({**hover("m", uri), "method": 7}).encode()), ("m", INVALID_REQUEST)),
        ("params that are no structure", framed(json.dumps({**hover("p", uri), "params": 3}).encode()), ("p", INVALID_REQUEST)),
        ("an id that is an object", framed(json.dumps({**hover("x", uri), "id": {"x": 1}}).encode()), None),
    ]


@asynchronous
async def test_after_any_malformed_input_the_next_request_is_answered(kobu, project):
    uri = project.uri("main.kob")
    cases = malformed_inputs(uri)
    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        for number, (what, data, expected) in enumerate(cases):
            # The valid request follows at once: a wrong length must not swallow it.
            session.send(data, hover(number, uri))
            assert outcome(await session.response(number)) == RESULT, what
            if expected is not None:
                request_id, answer = expected
                assert outcome(await session.response(request_id)) == answer, what
    answered = collections.Counter(response["id"] for response in session.responses())
    expected_ids = [expected[0] for _, _, expected in cases if expected] + list(range(len(cases)))
    assert answered == collections.Counter(["init", "bye", *expected_ids])
    assert "Traceback" not in session.stderr
    assert len(session.stderr.splitlines()) <= len(cases)
