"""Semantic tokens sent as a delta: applied to the result sent before, the
delta gives the new tokens, and it replaces no more than what changed."""

import random
import sys

import pytest

from source_tree import ROOT

sys.path.insert(0, str(ROOT / "python"))

from kobu.token_results import TokenResults  # noqa: E402


def applied(previous: list[int], delta) -> list[int]:
    result = list(previous)
    for edit in sorted(delta.edits, key=lambda e: e.start, reverse=True):
        result[edit.start:edit.start + edit.delete_count] = edit.data or []
    return result


def changed(rng: random.Random, data: list[int]) -> list[int]:
    data = list(data)
    start = rng.randrange(len(data) + 1)
    end = min(len(data), start + rng.randrange(12))
    data[start:end] = [rng.randrange(4) for _ in range(rng.randrange(12))]
    return data


@pytest.mark.parametrize("seed", range(40))
def test_a_delta_turns_the_last_result_into_the_new_one(seed):
    rng = random.Random(seed)
    # Few distinct numbers, so that the common start and end are found
    # among runs of equal values too.
    before = [rng.randrange(4) for _ in range(rng.randrange(0, 300))]
    after = changed(rng, before)
    results = TokenResults()
    sent = results.full("file:///a.kob", before)
    delta = results.delta("file:///a.kob", sent.result_id, after)
    assert applied(before, delta) == after
    replaced = sum(edit.delete_count for edit in delta.edits)
    common_start = next((i for i, (x, y) in enumerate(zip(before, after)) if x != y), min(len(before), len(after)))
    assert replaced <= len(before) - common_start


def test_the_same_tokens_give_no_edit_and_an_unknown_result_gives_all():
    results = TokenResults()
    sent = results.full("file:///a.kob", [1, 2, 3, 4, 5])
    assert results.delta("file:///a.kob", sent.result_id, [1, 2, 3, 4, 5]).edits == []
    whole = results.delta("file:///a.kob", "stale", [0, 1])
    assert whole.data == [0, 1]


@pytest.mark.parametrize("where", [0.0, 0.3, 0.999, 1.0])
def test_a_small_change_in_long_tokens_is_a_small_edit(where):
    # Long enough that the common parts are crossed in pieces of every size.
    rng = random.Random(where)
    before = [rng.randrange(4) for _ in range(90_000)]
    after = list(before)
    at = int(where * len(before))
    after[at:at + 3] = [7, 7, 7, 7, 7]
    results = TokenResults()
    sent = results.full("file:///a.kob", before)
    delta = results.delta("file:///a.kob", sent.result_id, after)
    assert applied(before, delta) == after
    assert sum(edit.delete_count for edit in delta.edits) <= 3
