"""The engine's worker: jobs run in the order they came, and what is
deferred runs once no job waits, as the last deferral of its key, or once it
has waited long enough while jobs keep coming."""

import sys
import threading

import pytest

from source_tree import ROOT

sys.path.insert(0, str(ROOT / "python"))

from kobu import worker  # noqa: E402
from kobu.worker import EngineWorker, Job  # noqa: E402

TIMEOUT = 30


class Recorder:
    def __init__(self):
        self.ran: list[str] = []
        self._changed = threading.Condition()

    def record(self, name: str) -> None:
        with self._changed:
            self.ran.append(name)
            self._changed.notify_all()

    def job(self, name: str, wait: threading.Event = None) -> Job:
        def run(job):
            if wait is not None:
                assert wait.wait(TIMEOUT)
            self.record(name)
        return Job(run)

    def deferred(self, name: str):
        return lambda job: self.record(name)

    def wait_for(self, count: int) -> list[str]:
        with self._changed:
            assert self._changed.wait_for(lambda: len(self.ran) >= count, TIMEOUT)
            return list(self.ran)


def started_busy(recorder: Recorder) -> tuple[EngineWorker, threading.Event]:
    """A worker held on its first job until the event is set, so that what
    follows is queued behind it."""
    engine = EngineWorker()
    release = threading.Event()
    engine.submit(recorder.job("first", wait=release))
    engine.start()
    return engine, release


@pytest.mark.parametrize("wait, expected", [
    # Jobs that came after the deferral still run first.
    (60.0, ["first", "a", "b", "deferred"]),
    # Overdue: it runs before the jobs that kept coming.
    (0.0, ["first", "deferred", "a", "b"]),
])
def test_deferred_work_waits_for_the_jobs_unless_it_waited_too_long(monkeypatch, wait, expected):
    monkeypatch.setattr(worker, "DEFERRED_WAIT", wait)
    recorder = Recorder()
    engine, release = started_busy(recorder)
    engine.defer("key", recorder.deferred("deferred"))
    engine.submit(recorder.job("a"))
    engine.submit(recorder.job("b"))
    release.set()
    assert recorder.wait_for(len(expected)) == expected
    engine.stop(finish_queue=True)


def test_a_deferral_of_the_same_key_replaces_the_waiting_one():
    recorder = Recorder()
    engine, release = started_busy(recorder)
    engine.defer("diagnostics of a", recorder.deferred("a, first text"))
    engine.defer("diagnostics of b", recorder.deferred("b"))
    engine.defer("diagnostics of a", recorder.deferred("a, last text"))
    engine.defer("end", recorder.deferred("end"))
    release.set()
    # Replaced in place: a keeps the turn of its first deferral.
    assert recorder.wait_for(4) == ["first", "a, last text", "b", "end"]
    engine.stop(finish_queue=True)


def test_nothing_deferred_runs_once_the_worker_stops():
    recorder = Recorder()
    engine = EngineWorker()
    engine.submit(recorder.job("queued"))
    engine.defer("key", recorder.deferred("deferred"))
    # Stopped before its thread starts: the queue is finished, nothing else.
    engine.stop(finish_queue=True)
    engine.defer("late", recorder.deferred("late"))
    engine.start()
    engine.stop(finish_queue=True)
    assert recorder.ran == ["queued"]
