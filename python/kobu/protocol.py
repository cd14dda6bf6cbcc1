"""The protocol machinery under the language server's routing table.

Every message takes the same road, so that a handler stays "convert, call
the engine, convert back" and a new one is a row in the table:
- the reader (kobu.reader) frames the byte stream; input it cannot read is
  answered ParseError where a request id is found in it, logged otherwise;
- the envelope is checked (kobu.messages), and the params are structured
  into their lsprotocol type: InvalidRequest or InvalidParams, naming what
  is wrong, otherwise;
- before `initialize` a request gets ServerNotInitialized, after `shutdown`
  InvalidRequest, and notifications other than `exit` are dropped;
- requests and notifications then run on the engine's one worker thread
  (kobu.worker), in arrival order, while this thread goes on reading:
  `$/cancelRequest` answers RequestCancelled at once, and a change of a
  document answers ContentModified for the requests on it that wait or run,
  whose answers would no longer fit the text; a request taken back while the
  engine runs it is stopped there, so the requests behind it need not wait;
- a handler whose engine call fails answers the empty result of its kind
  and logs one line; one the engine refuses for a reason the writer must
  read (a route's `refused` errors) answers RequestFailed with that reason,
  which the editor shows; any other failure answers InternalError and logs its
  traceback. Documents that are not files (`untitled:`) never reach the
  engine: their requests get the empty result.
Every request gets exactly one response, and output goes through one writer
thread so that a client that is slow to read never stops the reading.
"""

import enum
import functools
import json
import logging
import queue
import re
import sys
import threading
from dataclasses import dataclass
from typing import Any, BinaryIO, Callable, Hashable, Optional

import attrs
from lsprotocol import types
from pygls.protocol import LanguageServerProtocol
from pygls.server import LanguageServer, StdOutTransportAdapter
from pygls.workspace import Workspace

from kobu import messages
from kobu.documents import SplicingTextDocument, SplicingWorkspace
from kobu.reader import MessageReader, Unreadable
from kobu.worker import EngineWorker, Job

logger = logging.getLogger(__name__)

# What the engine raises for input it cannot serve (a missing file, a URI it
# does not take): an ordinary event, not a fault of the server.
ENGINE_ERRORS = (RuntimeError, ValueError, OSError)

# pygls features that the machinery handles itself or that take more than params.
_NOT_DISPATCHED = {types.EXIT, types.WORKSPACE_EXECUTE_COMMAND}

# A list of ints as Python prints it, which is JSON too (a bool or an
# enumeration's member is not).
_JSON_NUMBERS = re.compile(r"\[[0-9, ]*\]")

# How long the writer may take to hand over the last answers once the client
# has left or asked the server to exit.
_FLUSH_SECONDS = 5


@dataclass(frozen=True)
class Route:
    """A row of the routing table: a method, its handler `handler(ls,
    params)`, the options it registers, a request's empty answer, and the
    errors whose message is the request's answer."""

    method: str
    handler: Callable
    options: Any = None
    empty: Any = None
    refused: tuple = ()


class _Phase(enum.Enum):
    UNINITIALIZED = enum.auto()
    RUNNING = enum.auto()
    SHUTTING_DOWN = enum.auto()


class InvalidParams(Exception):
    pass


# What a guarded handler returns when it failed for a reason other than the
# engine's, and when the engine stopped it because it was cancelled.
_FAILED = object()
_CANCELLED = object()


@dataclass(frozen=True)
class _Refusal:
    """What a guarded handler returns when the engine refused the request."""

    reason: str


def _guarded(route: Route, cancelled: tuple):
    """The route's handler under the error policy; it never raises."""

    def guarded(ls, params):
        try:
            return route.handler(ls, params)
        except cancelled:
            logger.debug("%s stopped: cancelled", route.method)
            return _CANCELLED
        except route.refused as error:
            logger.info("%s refused: %s", route.method, error)
            return _Refusal(str(error))
        except ENGINE_ERRORS as error:
            logger.warning("%s: %s", route.method, error)
            return route.empty
        except Exception:
            logger.exception("%s failed", route.method)
            return _FAILED

    return guarded


class ProtocolServer(LanguageServer):
    """A pygls server whose protocol is `KobuProtocol`. `engine`, if given,
    lets a request be stopped while it runs (`begin_request(token)`,
    `end_request()`, `cancel_request(token)`), and raises one of
    `cancelled` when it stops one."""

    def __init__(self, name: str, version: str, engine=None, cancelled: tuple = (), **options):
        self.engine = engine
        self.cancelled = cancelled
        super().__init__(name, version, protocol_cls=KobuProtocol, **options)

    def route(self, route: Route) -> None:
        self.lsp.routes[route.method] = route
        self.feature(route.method, route.options)(_guarded(route, self.cancelled))

    def later(self, key: Hashable, run: Callable[[], None]) -> None:
        """Runs `run` on the engine's thread once the client's waiting
        requests are answered (see kobu.worker); a later call with the same
        key replaces it until then. Nothing deferred runs after shutdown."""
        self.lsp.later(key, run)

    def notify_json(self, method: str, params: dict) -> None:
        """Sends a notification whose params are JSON values already."""
        self.lsp.notify_json(method, params)

    def start_io(self, stdin: Optional[BinaryIO] = None, stdout: Optional[BinaryIO] = None) -> int:
        """Serves until `exit` or the end of the input; returns the exit status."""
        try:
            return self.lsp.serve(stdin or sys.stdin.buffer, stdout or sys.stdout.buffer)
        finally:
            self.shutdown()


class KobuProtocol(LanguageServerProtocol):
    def __init__(self, server, converter):
        super().__init__(server, converter)
        self.routes: dict[str, Route] = {}
        self._reader = MessageReader()
        self._worker = EngineWorker(server.engine)
        self._output: queue.SimpleQueue = queue.SimpleQueue()
        self._writer = threading.Thread(target=self._write_all, name="writer", daemon=True)
        self._phase = _Phase.UNINITIALIZED
        self._exit_status: Optional[int] = None
        self._exit_requested = False
        # Whether the last input was unreadable: a run of garbage is logged once.
        self._skipping = False
        self._not_files: set[str] = set()

    @property
    def _workspace(self) -> Optional[Workspace]:
        return self.__dict__.get("_spliced_workspace")

    @_workspace.setter
    def _workspace(self, workspace: Optional[Workspace]) -> None:
        # pygls makes its workspace at initialize; the documents it then
        # holds take each change by splicing their text (kobu.documents).
        if type(workspace) is Workspace:
            workspace.__class__ = SplicingWorkspace
        self.__dict__["_spliced_workspace"] = workspace

    def serve(self, stdin: BinaryIO, stdout: BinaryIO) -> int:
        self.connection_made(StdOutTransportAdapter(stdin, stdout))
        self._writer.start()
        self._worker.start()
        try:
            while self._exit_status is None:
                data = stdin.read1(1 << 16)
                if not data:
                    self._end_of_input()
                    break
                self.data_received(data)
        except OSError as error:
            logger.error("reading from the client failed: %s", error)
        except KeyboardInterrupt:
            pass
        finally:
            # After `exit` what came before it is still served, in order; a
            # client that is gone needs no more answers.
            self._worker.stop(finish_queue=self._exit_requested)
            self._output.put(None)
            self._writer.join(_FLUSH_SECONDS)
        return self._exit_status if self._exit_status is not None else 1

    def _end_of_input(self) -> None:
        rest = self._reader.close()
        if rest is not None:
            logger.warning("%s: %s", rest.reason, _preview(rest.data))
        self._exit_status = 0 if self._phase is _Phase.SHUTTING_DOWN else 1

    def data_received(self, data: bytes) -> None:
        for item in self._reader.feed(data):
            if self._exit_status is not None:
                return
            try:
                self._receive(item)
            except Exception:
                logger.exception("handling a message failed")

    def _receive(self, item) -> None:
        if isinstance(item, Unreadable):
            self._unreadable(item)
            return
        self._skipping = False
        value = item.value
        if isinstance(value, list):
            self._batch(value)
            return
        if not isinstance(value, dict):
            logger.warning("ignoring a message that is not a JSON object: %s", _preview(value))
            return
        message = messages.classify(value)
        if isinstance(message, messages.Request):
            self._request(message)
        elif isinstance(message, messages.Notification):
            self._notification(message)
        elif isinstance(message, messages.Response):
            self._response(message)
        elif message.id is not None:
            self._refuse(message.id, types.ErrorCodes.InvalidRequest, f"Invalid request: {message.reason}")
        else:
            logger.warning("ignoring an invalid message (%s): %s", message.reason, _preview(value))

    def _unreadable(self, item: Unreadable) -> None:
        request_id = messages.recover_id(item.data)
        if request_id is not None:
            self._refuse(request_id, types.ErrorCodes.ParseError, f"Parse error: {item.reason}")
        elif not self._skipping:
            logger.warning("skipping unreadable input (%s): %s", item.reason, _preview(item.data))
        self._skipping = request_id is None

    def _batch(self, values: list) -> None:
        for value in values:
            if isinstance(value, dict) and "method" in value and messages.is_id(value.get("id")):
                self._send_error(value["id"], types.ErrorCodes.InvalidRequest, "Invalid request: no batches")
        logger.warning("ignoring a batch of %d messages, which the protocol does not use", len(values))

    def _request(self, request: messages.Request) -> None:
        method = request.method
        if method == types.INITIALIZE and self._phase is not _Phase.UNINITIALIZED:
            self._refuse(request.id, types.ErrorCodes.InvalidRequest, "Invalid request: initialized already")
            return
        if method != types.INITIALIZE and self._phase is _Phase.UNINITIALIZED:
            self._refuse(request.id, types.ErrorCodes.ServerNotInitialized, f"Server not initialized: {method}")
            return
        if self._phase is _Phase.SHUTTING_DOWN:
            self._refuse(request.id, types.ErrorCodes.InvalidRequest, f"Invalid request: {method} came after shutdown")
            return
        handler = self._handler(method)
        if handler is None:
            logger.info("request %s: no such method", method)
            self._send_error(request.id, types.ErrorCodes.MethodNotFound, f"Method not found: {method}")
            return
        try:
            params = self._structure(method, request.params)
        except InvalidParams as error:
            self._refuse(request.id, types.ErrorCodes.InvalidParams, f"Invalid params of {method}: {error}")
            return
        lifecycle = method in (types.INITIALIZE, types.SHUTDOWN)
        if lifecycle:
            # The requests before shutdown still get their answers, in order.
            self._phase = _Phase.RUNNING if method == types.INITIALIZE else _Phase.SHUTTING_DOWN
        uri = _document_uri(params)
        if uri is not None and not self._is_file(uri):
            route = self.routes.get(method)
            self._send_response(request.id, route.empty if route else None)
            return
        run = functools.partial(self._run_request, method, handler, params)
        # The engine is unusable until initialize has run, so it cannot be taken back.
        self._worker.submit(Job(run, request_id=request.id, uri=uri, withdrawable=not lifecycle))

    def _notification(self, notification: messages.Notification) -> None:
        method = notification.method
        if method == types.EXIT:
            self._exit_requested = True
            self._exit_status = 0 if self._phase is _Phase.SHUTTING_DOWN else 1
            return
        if method == types.CANCEL_REQUEST:
            self._cancel(notification.params)
            return
        if self._phase is not _Phase.RUNNING:
            when = "before initialize" if self._phase is _Phase.UNINITIALIZED else "after shutdown"
            logger.info("ignoring %s %s", method, when)
            return
        handler = self._handler(method)
        if handler is None:
            # "$/" notifications are optional for a server by definition.
            log = logger.debug if method.startswith("$/") else logger.info
            log("ignoring notification %s, which the server does not handle", method)
            return
        try:
            params = self._structure(method, notification.params)
        except InvalidParams as error:
            logger.warning("ignoring %s: invalid params: %s", method, error)
            return
        uri = _document_uri(params)
        if uri is not None and not self._is_file(uri):
            return
        if method == types.TEXT_DOCUMENT_DID_CHANGE:
            for job in self._worker.withdraw(lambda job: job.uri == uri):
                self._answer(job, error=(types.LSPErrorCodes.ContentModified, "Content modified: the document changed"))
        self._worker.submit(Job(run=functools.partial(self._run_notification, method, handler, params), uri=uri))
        if method == types.TEXT_DOCUMENT_DID_CHANGE:
            # pygls's copy of the document takes the changes once the engine
            # is idle (kobu.documents).
            self.later(("text", uri), functools.partial(self._catch_up, uri))

    def _catch_up(self, uri: str) -> None:
        document = self._workspace.text_documents.get(uri) if self._workspace else None
        if isinstance(document, SplicingTextDocument):
            document.catch_up()

    def later(self, key: Hashable, run: Callable[[], None]) -> None:
        def guarded(job: Job) -> None:
            if self._phase is _Phase.SHUTTING_DOWN:
                return
            try:
                run()
            except ENGINE_ERRORS as error:
                logger.warning("%s: %s", key, error)
            except Exception:
                logger.exception("%s failed", key)

        self._worker.defer(key, guarded)

    def _response(self, response: messages.Response) -> None:
        result_type = self._result_types.pop(response.id, None)
        try:
            if response.error is not None:
                self._handle_response(response.id, None, self._converter.structure(response.error, types.ResponseError))
                return
            result = response.result
            if result_type is not None:
                message = {"jsonrpc": "2.0", "id": response.id, "result": result}
                result = self._converter.structure(message, result_type).result
            self._handle_response(response.id, result)
        except Exception as error:
            logger.warning("ignoring the client's unreadable response %r: %s", response.id, error)

    def _cancel(self, params) -> None:
        request_id = params.get("id") if isinstance(params, dict) else None
        if not messages.is_id(request_id):
            logger.warning("ignoring %s without a request id", types.CANCEL_REQUEST)
            return
        cancelled = self._worker.withdraw(lambda job: job.request_id == request_id)
        for job in cancelled:
            self._answer(job, error=(types.LSPErrorCodes.RequestCancelled, "Request cancelled"))
        if not cancelled:
            logger.debug("nothing to cancel for request %r: it is answered already", request_id)

    def _run_request(self, method: str, handler: Callable, params, job: Job) -> None:
        try:
            result = handler(params)
        except Exception:
            logger.exception("%s failed", method)
            result = _FAILED
        if result is _CANCELLED:
            self._answer(job, error=(types.LSPErrorCodes.RequestCancelled, "Request cancelled"))
        elif result is _FAILED:
            self._answer(job, error=(types.ErrorCodes.InternalError, f"{method} failed; see the server's log"))
        elif isinstance(result, _Refusal):
            self._answer(job, error=(types.LSPErrorCodes.RequestFailed, result.reason))
        else:
            self._answer(job, result=result)

    @staticmethod
    def _run_notification(method: str, handler: Callable, params, job: Job) -> None:
        try:
            handler(params)
        except Exception:
            logger.exception("%s failed", method)

    def _answer(self, job: Job, result=None, error: Optional[tuple[int, str]] = None) -> None:
        if not job.claim_answer():
            logger.debug("dropping the late answer of request %r", job.request_id)
            return
        if error is None:
            self._send_response(job.request_id, result)
        else:
            self._send_error(job.request_id, *error)

    def _refuse(self, request_id: messages.Id, code: int, message: str) -> None:
        """Answers a request that cannot run, and logs it once."""
        logger.warning("request %r refused: %s", request_id, message)
        self._send_error(request_id, code, message)

    def _handler(self, method: str) -> Optional[Callable]:
        if method in _NOT_DISPATCHED:
            return None
        # pygls's own features (document sync, initialize, shutdown) call the
        # route of their method themselves, after their own work.
        return self.fm.builtin_features.get(method) or self.fm.features.get(method)

    def _structure(self, method: str, params):
        params_type = types.METHOD_TO_TYPES.get(method, (None, None, None, None))[2]
        if params_type is None:
            return params
        if params is None:
            # Params made of optional fields only may be left out.
            params = {}
        if not isinstance(params, dict) and attrs.has(params_type):
            raise InvalidParams("params: not an object")
        try:
            return self._converter.structure(params, params_type)
        except Exception as error:
            raise InvalidParams("; ".join(_problems(error, ""))) from None

    def _is_file(self, uri: str) -> bool:
        """Only files reach the engine; a document that is none is logged once."""
        if uri.startswith("file:"):
            return True
        if uri not in self._not_files:
            self._not_files.add(uri)
            logger.info("%s is not a file: the server leaves it alone", uri)
        return False

    def _send_error(self, request_id: messages.Id, code: int, message: str) -> None:
        self._send_response(request_id, error=types.ResponseError(code=code, message=message))

    def _send_response(self, msg_id, result=None, error: Optional[types.ResponseError] = None) -> None:
        """The one answer of a request, its result or its error; pygls's own
        answers come this way too."""
        if error is None:
            try:
                self._write(self._result_body(msg_id, result))
                return
            except Exception:
                logger.exception("the result of request %r cannot be sent", msg_id)
                error = types.ResponseError(types.ErrorCodes.InternalError, "the result cannot be sent")
        self._write(json.dumps({"jsonrpc": "2.0", "id": msg_id, "error": self._converter.unstructure(error)}))

    def _result_body(self, msg_id, result) -> str:
        # A document's tokens run to a million numbers, which cattrs and json
        # take one by one, some 70 ms a million; Python prints a list of ints
        # as JSON, ten times faster.
        numbers = repr(result.data) if isinstance(result, types.SemanticTokens) else ""
        if not _JSON_NUMBERS.fullmatch(numbers):
            return json.dumps({"jsonrpc": "2.0", "id": msg_id, "result": self._converter.unstructure(result)})
        fields = self._converter.unstructure(attrs.evolve(result, data=[]))
        fields.pop("data", None)
        head = json.dumps({"jsonrpc": "2.0", "id": msg_id, "result": fields})
        return f'{head[:-2]}{", " if fields else ""}"data": {numbers}}}}}'

    def notify_json(self, method: str, params: dict) -> None:
        try:
            self._write(json.dumps({"jsonrpc": "2.0", "method": method, "params": params}))
        except Exception:
            logger.exception("a message to the client cannot be sent")

    def _send_data(self, data) -> None:
        """Notifications and requests to the client."""
        try:
            self._write(json.dumps(data, default=self._serialize_message))
        except Exception:
            logger.exception("a message to the client cannot be sent")

    def _write(self, body: str) -> None:
        self._output.put(body.encode("utf-8"))

    def _write_all(self) -> None:
        while (body := self._output.get()) is not None:
            try:
                self.transport.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
            except (OSError, ValueError) as error:
                logger.error("writing to the client failed: %s", error)
                return


def _document_uri(params) -> Optional[str]:
    uri = getattr(getattr(params, "text_document", None), "uri", None)
    return uri if isinstance(uri, str) else None


def _problems(error: BaseException, path: str) -> list[str]:
    """What is wrong in params, each named by its place: "position.line: ..."."""
    for note in getattr(error, "__notes__", []):
        if step := re.search(r"@ attribute (\w+)", note):
            path = f"{path}.{_protocol_name(step[1])}" if path else _protocol_name(step[1])
        elif step := re.search(r"@ index (\d+)", note):
            path = f"{path}[{step[1]}]"
    if isinstance(error, BaseExceptionGroup):
        return [problem for inner in error.exceptions for problem in _problems(inner, path)]
    if isinstance(error, KeyError):
        return [f"{path}: missing"]
    return [f"{path or 'params'}: {error}"]


def _protocol_name(attribute: str) -> str:
    """lsprotocol's attribute name as the protocol spells it: text_document -> textDocument."""
    head, *rest = attribute.rstrip("_").split("_")
    return head + "".join(word.capitalize() for word in rest)


def _preview(value, limit: int = 80) -> str:
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + "..."
