"""The one thread that runs the engine's work.

The engine is not thread-safe, so everything that reaches it runs here, in
the order the client sent it: a change of a document is seen by every
request after it and by none before. The thread that reads the client stays
free meanwhile, so that it can take a request back out of the queue before
it starts (a cancelled one, or one whose document changed).
"""

import collections
import logging
import threading
from dataclasses import dataclass, field
from typing import Callable, Optional

from kobu.messages import Id

logger = logging.getLogger(__name__)


@dataclass(eq=False)
class Job:
    """A request (with its id) or a notification, what it is about, and
    whether a request may be taken back before it starts."""

    run: Callable[["Job"], None]
    request_id: Optional[Id] = None
    uri: Optional[str] = None
    withdrawable: bool = True
    _answered: bool = field(default=False, init=False)

    _answering = threading.Lock()

    def claim_answer(self) -> bool:
        """True once only: a request is answered by its result or by its
        cancellation, whichever comes first."""
        with Job._answering:
            answered, self._answered = self._answered, True
            return not answered


class EngineWorker:
    def __init__(self):
        self._jobs: collections.deque[Job] = collections.deque()
        self._changed = threading.Condition()
        self._running: Optional[Job] = None
        self._stopping = False
        self._thread = threading.Thread(target=self._work, name="engine")

    def start(self) -> None:
        self._thread.start()

    def submit(self, job: Job) -> None:
        with self._changed:
            self._jobs.append(job)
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
        return taken + [running] if picked(running) else taken

    def stop(self, finish_queue: bool) -> None:
        """Ends the thread once the running job, and with `finish_queue`
        every job submitted, is done; the rest is dropped."""
        with self._changed:
            self._stopping = True
            if not finish_queue:
                self._jobs.clear()
            self._changed.notify()
        if self._thread.is_alive():
            self._thread.join()

    def _work(self) -> None:
        while True:
            with self._changed:
                while not self._jobs and not self._stopping:
                    self._changed.wait()
                if not self._jobs:
                    return
                job = self._running = self._jobs.popleft()
            try:
                job.run(job)
            except Exception:
                # A job handles its own failures; this only keeps the thread alive.
                logger.exception("an engine job failed")
            finally:
                with self._changed:
                    self._running = None
