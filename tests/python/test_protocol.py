"""The server keeps the protocol under any client: unreadable input, invalid
messages, the lifecycle's order, cancelled and superseded requests. Driven
over raw stdio, so that the tests write what no well-behaved client sends
and see the exact order of what the server sends back."""

import collections
import json
import re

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

    def changed(request_id, **members) -> bytes:
        return json.dumps({**hover(request_id, uri), **members}).encode()

    def framed(data: bytes, length_off_by: int = 0) -> bytes:
        return b"Content-Length: %d\r\n\r\n%s" % (len(data) + length_off_by, data)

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
        ("bytes glued to the front of a header", b"abc:" + framed(body("glued")), ("glued", RESULT)),
        ("a length too short", framed(body("short"), -9), ("short", PARSE_ERROR)),
        ("a length too long", framed(body("long"), 19), ("long", RESULT)),
        ("a body that is not UTF-8", framed(body("utf8").replace(b"main.kob", b"m\xe4in.kob")), ("utf8", PARSE_ERROR)),
        ("nesting too deep", framed(b"[" * 100_000 + b"]" * 100_000), None),
        ("a batch", framed(b"[%s]" % body("batch")), ("batch", INVALID_REQUEST)),
        ("jsonrpc 1.0", framed(changed("v1", jsonrpc="1.0")), ("v1", INVALID_REQUEST)),
        ("a method that is no string", framed(changed("m", method=7)), ("m", INVALID_REQUEST)),
        ("params that are no structure", framed(changed("p", params=3)), ("p", INVALID_REQUEST)),
        ("an id that is an object", framed(changed("x", id={"x": 1})), None),
    ]


@asynchronous
async def test_after_any_malformed_input_the_next_request_is_answered(kobu, project):
    uri = project.uri("main.kob")
    cases = malformed_inputs(uri)
    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        for number, (what, data, expected) in enumerate(cases):
            session.send(data)
            if expected is not None:
                request_id, answer = expected
                assert outcome(await session.response(request_id)) == answer, what
            assert outcome(await session.request(number, "textDocument/hover", position_params(uri, 0, 3))) == RESULT, what
    answered = collections.Counter(response["id"] for response in session.responses())
    expected_ids = [expected[0] for _, _, expected in cases if expected] + list(range(len(cases)))
    assert answered == collections.Counter(["init", "bye", *expected_ids])
    assert "Traceback" not in session.stderr
    assert len(session.stderr.splitlines()) <= len(cases)


def long_document(lines: int) -> str:
    """Cheap to send and to parse, long for the engine to colour: every line is a comment."""
    return "".join(f"% line {number}\n" for number in range(lines))


def tokens(request_id, uri: str) -> dict:
    return request(request_id, "textDocument/semanticTokens/full", {"textDocument": {"uri": uri}})


def change(uri: str, version: int, text: str) -> dict:
    return notification(
        "textDocument/didChange",
        {"textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]},
    )


def many_sections(count: int) -> str:
    """Long for the engine to colour, with an answer cheap to send in comparison."""
    return "".join(f".Section Part {i}\n  label: sec-{i}\n\nText with .ref:sec-{i // 2} here.\n\n\n" for i in range(count))


@asynchronous
async def test_a_request_cancelled_while_it_runs_stops_and_the_next_is_answered_at_once(kobu, project):
    main, big, twin = project.uri("main.kob"), project.uri("big.kob"), project.uri("twin.kob")
    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        # An open document keeps its tokens once coloured: the request timed
        # alone and the one cancelled each colour a document of their own.
        await session.open(big, many_sections(40_000))
        await session.open(twin, many_sections(40_000))
        sent = session.loop_time()
        assert outcome(await session.request("alone", "textDocument/semanticTokens/full",
                                             {"textDocument": {"uri": big}})) == RESULT
        alone = session.loop_time() - sent

        started = session.loop_time()
        session.send(tokens("long", twin))
        # Requests that need no engine (a document that is no file) probe the
        # reader while the engine colours the large document; once it has
        # surely started, the tokens are cancelled and a request queued behind.
        probes, cancelled = [], None
        while not session.answered("next"):
            sent = session.loop_time()
            await session.request(len(probes), "textDocument/hover", position_params("untitled:Untitled-1", 0, 0))
            probes.append(session.loop_time() - sent)
            if cancelled is None and session.loop_time() - started > 0.05:
                cancelled = session.loop_time()
                session.send(notification("$/cancelRequest", {"id": "long"}), hover("next", main))
        assert outcome(await session.response("long")) == CANCELLED
        assert outcome(await session.response("next")) == RESULT
        # The engine stopped the cancelled work: the request behind it did not
        # wait for the colouring to end, and the reader never waited for the engine.
        assert session.arrival("next") - cancelled < alone / 4
        assert max(probes) < alone / 4
        assert "Traceback" not in session.stderr


@asynchronous
async def test_requests_cancelled_or_superseded_before_they_start_never_run(kobu, project):
    main, big = project.uri("main.kob"), project.uri("big.kob")
    text = project.text("main.kob")
    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        await session.open(main, text)
        await session.open(big, long_document(100_000))
        # The engine is busy with the change of the large document; what
        # comes behind it waits in the queue.
        session.send(change(big, 2, long_document(100_001)))
        session.send(tokens("cancelled", big), notification("$/cancelRequest", {"id": "cancelled"}))
        session.send(tokens("superseded", main), change(main, 2, text.replace("Section", "Chapter")))
        session.send(hover("after", main))
        busy_until = await session.published(big, 1)
        assert busy_until["version"] == 2
        for request_id, code in [("cancelled", CANCELLED), ("superseded", CONTENT_MODIFIED)]:
            assert outcome(await session.response(request_id)) == code
            # Answered while the engine was still on the change before them.
            assert session.index(lambda m: m.get("id") == request_id) < session.index(
                lambda m: m.get("params") == busy_until
            )
        # The change reached the engine before the request sent after it.
        chapter = (await session.response("after"))["result"]["contents"]["value"]
        assert chapter.startswith("**Chapter**")


@asynchronous
async def test_a_burst_of_mixed_requests_gets_one_answer_each(kobu, project):
    uri = project.uri("main.kob")
    kinds = [
        (lambda i: frame(hover(i, uri)), RESULT),
        (lambda i: frame(tokens(i, uri)), RESULT),
        (lambda i: frame(request(i, "textDocument/hover", position_params(uri, -1, 0))), INVALID_PARAMS),
        (lambda i: frame(request(i, "textDocument/hover", {"textDocument": {"uri": uri}})), INVALID_PARAMS),
        (lambda i: frame(request(i, "kobu/unknown", {})), METHOD_NOT_FOUND),
        (lambda i: b"Content-Length: x\r\n\r\n" + json.dumps(hover(i, uri)).encode(), PARSE_ERROR),
        (lambda i: frame({**hover(i, uri), "jsonrpc": "1.0"}), INVALID_REQUEST),
        (lambda i: frame(request(i, "textDocument/definition", position_params("untitled:x", 0, 0))), RESULT),
    ]
    burst = [kinds[i % len(kinds)] for i in range(1000)]
    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        await session.open(uri, project.text("main.kob"))
        session.send(b"".join(message(i) for i, (message, _) in enumerate(burst)))
        outcomes = [outcome(await session.response(i)) for i in range(len(burst))]
    assert outcomes == [expected for _, expected in burst]
    answered = collections.Counter(response["id"] for response in session.responses())
    assert answered == collections.Counter(["init", "bye", *range(len(burst))])
    assert "Traceback" not in session.stderr
    # One line for each request answered with an error, one for the document that is no file.
    assert len(session.stderr.splitlines()) <= sum(expected != RESULT for _, expected in burst) + 1


@asynchronous
async def test_a_burst_of_changes_is_published_as_it_stands_once_the_requests_are_answered(kobu, project):
    uri = project.uri("main.kob")

    def change(version: int) -> dict:
        text = DOCUMENT.replace(".ref:intro", f".ref:missing-{version}")
        return notification("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]})

    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        await session.open(uri, DOCUMENT)
        before = len(session.diagnostics(uri))
        session.send(*[change(version) for version in range(2, 12)], hover("after", uri))
        await session.response("after")
        # Without a further message: the last text's diagnostics.
        await session.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                               and m["params"]["version"] == 11)
    published = session.diagnostics(uri)[before:]
    # Each publication describes the text of the version it names.
    for diagnostics in published:
        labels = re.findall(r"missing-\d+", " ".join(d["message"] for d in diagnostics["diagnostics"]))
        assert labels == [f"missing-{diagnostics['version']}"]


@asynchronous
async def test_the_lifecycle_answers_out_of_order_requests_with_errors(kobu, project):
    uri = project.uri("main.kob")
    async with raw_serve(kobu.path, project.root) as session:
        early = await session.request("early", "textDocument/hover", position_params(uri, 0, 3))
        assert outcome(early) == NOT_INITIALIZED
        # Dropped: the server is not initialised.
        session.send(notification("textDocument/didOpen", {
            "textDocument": {"uri": uri, "languageId": "kobu", "version": 1, "text": "% unsaved\n"}
        }))
        assert outcome(await session.initialize(project.root)) == RESULT
        assert outcome(await session.request("again", "initialize", {"capabilities": {}})) == INVALID_REQUEST
        # The document as it is on disk: the early open never reached the engine.
        assert (await session.request("hover", "textDocument/hover", position_params(uri, 0, 3)))["result"]
        assert session.diagnostics(uri) == []
        assert await session.request("shutdown", "shutdown") == {"jsonrpc": "2.0", "id": "shutdown", "result": None}
        for method, params in [("textDocument/hover", position_params(uri, 0, 3)), ("shutdown", None)]:
            assert outcome(await session.request(f"late {method}", method, params)) == INVALID_REQUEST
        session.send(notification("exit"))
        assert await session.finish() == 0


@pytest.mark.parametrize(
    "ending, status", [(["shutdown", "exit"], 0), (["exit"], 1)], ids=["shutdown-first", "exit-alone"]
)
@asynchronous
async def test_the_exit_status_tells_whether_shutdown_came_first(kobu, project, ending, status):
    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        session.send(*[request(m, m) if m == "shutdown" else notification(m) for m in ending])
        assert await session.finish() == status


@asynchronous
async def test_invalid_params_are_answered_with_what_is_wrong(kobu, project):
    uri = project.uri("main.kob")
    document, point = {"textDocument": {"uri": uri}}, {"line": 0, "character": 3}
    cases = [
        ("textDocument/hover", position_params(uri, -1, 0), "position: Position.line should be in range"),
        ("textDocument/hover", {**document, "position": {"line": 0, "character": "x"}}, "position.character: "),
        ("textDocument/hover", document, "position: missing"),
        ("textDocument/definition", {"position": {"line": 0, "character": 0}}, "textDocument: missing"),
        ("textDocument/rename", position_params(uri, 0, 3), "newName: missing"),
        ("textDocument/completion", {**document, "position": point, "context": {"triggerKind": 9}},
         "context.triggerKind"),
        ("textDocument/semanticTokens/full", [uri], "params: not an object"),
        ("textDocument/references", None, "textDocument: missing"),
    ]
    async with raw_serve(kobu.path, project.root) as session:
        await session.initialize(project.root)
        for number, (method, params, problem) in enumerate(cases):
            error = (await session.request(number, method, params))["error"]
            assert error["code"] == INVALID_PARAMS
            assert error["message"].startswith(f"Invalid params of {method}: "), error["message"]
            assert problem in error["message"], error["message"]
