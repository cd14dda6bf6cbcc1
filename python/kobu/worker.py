"""The one thread that runs the engine's work.

The engine is not thread-safe, so everything that reaches it runs here, in
the order the client sent it: a change of a document is seen by every
request after it and by none before. The thread that reads the client stays
free meanwhile, so that it can take a request back (a cancelled one, or one
whose document changed): out of the queue before it starts, or out of the
engine while it runs, which the engine then stops at its next checkpoint.

Work the client waits for comes first: what the server sends of its own
accord (the diagnostics of a change) is deferred until no job has waited for
`DEFERRED_IDLE` seconds, so that a keystroke's tokens, asked for right
behind it, need not wait for its diagnostics; a deferred job is replaced by
a later one of the same key, and runs once it has waited `DEFERRED_WAIT`
seconds even while jobs keep coming.
"""

import collections
import itertools
import logging
import threading
import time
from dataclasses import dataclass, field
from typing import Callable, Hashable, Optional

from kobu.messages import Id

logger = logging.getLogger(__name__)

DEFERRED_IDLE = 0.01
DEFERRED_WAIT = 0.25


@dataclass(eq=False)
class Job:
    """A request (with its id) or a notification, what it is about, and
    whether a request may be taken back before it starts."""

    run: Callable[["Job"], None]
    request_id: Optional[Id] = None
    uri: Optional[str] = None
    withdrawable: bool = True
    _answered: bool = field(default=False, init=False)
    # What the engine knows the request by while it runs it: ids may repeat.
    token: int = field(default_factory=lambda: next(Job._tokens), init=False)

    _answering = threading.Lock()
    _tokens = itertools.count(1)

    def claim_answer(self) -> bool:
        """True once only: a request is answered by its result or by its
        cancellation, whichever comes first."""
        with Job._answering:
            answered, self._answered = self._answered, True
            return not answered


class EngineWorker:
    """Runs jobs in order. With an `engine` (begin_request, end_request,
    cancel_request), a withdrawable request runs as one the engine can stop."""

    def __init__(self, engine=None):
        self._engine = engine
        self._jobs: collections.deque[Job] = collections.deque()
        # By key, in the order first deferred: when that was, and the job.
        self._deferred: dict[Hashable, tuple[float, Job]] = {}
        self._changed = threading.Condition()
        self._running: Optional[Job] = None
        # When the last job ended.
        self._finished = 0.0
        self._stopping = False
        self._thread = threading.Thread(target=self._work, name="engine")

    def start(self) -> None:
        self._thread.start()

    def submit(self, job: Job) -> None:
        with self._changed:
            self._jobs.append(job)
            self._changed.notify()

    def defer(self, key: Hashable, run: Callable[[Job], None]) -> None:
        """Runs `run` once no job waits, or once the first deferral of `key`
        still waiting has waited `DEFERRED_WAIT`; until it runs, deferring
        `key` again replaces it."""
        with self._changed:
            if self._stopping:
                return
            since = self._deferred[key][0] if key in self._deferred else time.monotonic()
            self._deferred[key] = (since, Job(run))
            self._changed.notify()

    def withdraw(self, accept: Callable[[Job], bool]) -> list[Job]:
        """Takes the withdrawable requests that `accept` picks out of the
        queue, and returns them with the running one if `accept` picks it."""

        def picked(job: Optional[Job]) -> bool:
            return job is not None and job.request_id is not None and job.withdrawable and accept(job)

        taken, kept = [], collections.deque()
        with self._changed:
            for job in self._jobs:
                (taken if picked(job) else kept).append(job)
            self._jobs = kept
            running = self._running
        if not picked(running):
            return taken
        if self._engine is not None:
            self._engine.cancel_request(running.token)
        return taken + [running]

    def stop(self, finish_queue: bool) -> None:
        """Ends the thread once the running job, and with `finish_queue`
        every job submitted, is done; the rest, and what was deferred, is
        dropped."""
        with self._changed:
            self._stopping = True
            self._deferred.clear()
            if not finish_queue:
                self._jobs.clear()
            self._changed.notify()
        if self._thread.is_alive():
            self._thread.join()

    def _work(self) -> None:
        while True:
            with self._changed:
                while (job := self._next()) is None:
                    if self._stopping and not self._jobs:
                        return
                    self._changed.wait(self._idle_wait())
                self._running = job
            stoppable = self._engine is not None and job.request_id is not None and job.withdrawable
            try:
                if stoppable:
                    self._engine.begin_request(job.token)
                job.run(job)
            except Exception:
                # A job handles its own failures; this only keeps the thread alive.
                logger.exception("an engine job failed")
            finally:
                if stoppable:
                    self._engine.end_request()
                with self._changed:
                    self._running = None
                    self._finished = time.monotonic()

    def _next(self) -> Optional[Job]:
        if self._deferred:
            key, (since, job) = next(iter(self._deferred.items()))
            now = time.monotonic()
            if (not self._jobs and now - self._finished >= DEFERRED_IDLE) or now - since >= DEFERRED_WAIT:
                del self._deferred[key]
                return job
        return self._jobs.popleft() if self._jobs else None

    def _idle_wait(self) -> Optional[float]:
        """How long to wait for a job before deferred work may run; None:
        until one comes."""
        if not self._deferred:
            return None
        return max(0.0, DEFERRED_IDLE - (time.monotonic() - self._finished))
