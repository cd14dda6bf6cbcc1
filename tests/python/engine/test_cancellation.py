"""A request stopped while it runs: the host sees RequestCancelled, the
engine stays as it was, and a cancellation reaches only the request it
names, never a change of a document."""

import threading

import pytest

from support import kobuan


def sections(count: int) -> str:
    return "".join(f".Section Part {i}\n  label: sec-{i}\n\nText with .ref:sec-{i // 2} here.\n\n\n" for i in range(count))


@pytest.fixture
def big(load):
    loaded = load({"Kobfile": "", "big.kob": sections(3000), "other.kob": sections(10)})
    loaded.analyzer.set_token_types(["keyword", "string", "property", "comment", "type"])
    return loaded


def document(loaded, name="big.kob"):
    return loaded.doc(name)


def test_a_cancelled_request_raises_and_the_next_one_answers_as_before(big):
    analyzer = big.analyzer
    expected = list(analyzer.semantic_tokens(document(big)))
    analyzer.cancel_request(1)
    analyzer.begin_request(1)
    with pytest.raises(kobuan.RequestCancelled):
        analyzer.semantic_tokens(document(big))
    # Every request under the cancelled token stops, even a short one.
    with pytest.raises(kobuan.RequestCancelled):
        analyzer.folding_ranges(document(big, "other.kob"))
    analyzer.end_request()
    analyzer.begin_request(2)
    assert list(analyzer.semantic_tokens(document(big))) == expected
    analyzer.end_request()


def test_a_cancellation_for_another_token_or_outside_a_request_stops_nothing(big):
    analyzer = big.analyzer
    expected = list(analyzer.semantic_tokens(document(big)))
    analyzer.cancel_request(5)
    assert list(analyzer.semantic_tokens(document(big))) == expected
    analyzer.begin_request(6)
    assert list(analyzer.semantic_tokens(document(big))) == expected
    analyzer.end_request()


def test_a_change_under_a_cancelled_request_is_applied_whole(big, load):
    analyzer = big.analyzer
    analyzer.cancel_request(9)
    analyzer.begin_request(9)
    analyzer.document_did_change(document(big), sections(2000))
    edit = kobuan.TextEdit(kobuan.Range(kobuan.Position(0, 0), kobuan.Position(0, 0)), "% note\n")
    analyzer.document_did_edit(document(big), [edit])
    analyzer.end_request()
    fresh = load({"Kobfile": "", "big.kob": "% note\n" + sections(2000)})
    fresh.analyzer.set_token_types(["keyword", "string", "property", "comment", "type"])
    assert list(analyzer.semantic_tokens(document(big))) == list(fresh.analyzer.semantic_tokens(document(fresh)))


def test_another_thread_stops_the_running_request(big):
    analyzer = big.analyzer
    outcome = []

    def serve():
        analyzer.begin_request(3)
        try:
            while True:
                analyzer.semantic_tokens(document(big))
        except kobuan.RequestCancelled as error:
            outcome.append(str(error))
        finally:
            analyzer.end_request()

    worker = threading.Thread(target=serve)
    worker.start()
    analyzer.cancel_request(3)
    worker.join()
    assert outcome == ["Request cancelled"]
