"""Semantic tokens answered as deltas: the last result sent for each
document, under an id, and the edit that turns it into the next one."""

import array
import itertools
from typing import Union

from lsprotocol import types


class TokenResults:
    def __init__(self):
        # By document: the id of the last result sent, its numbers, and the
        # numbers' bytes, kept for the next comparison.
        self._sent: dict[str, tuple[str, list[int], memoryview]] = {}
        self._ids = itertools.count(1)

    def full(self, uri: str, data: list[int]) -> types.SemanticTokens:
        result_id = str(next(self._ids))
        self._sent[uri] = (result_id, data, _bytes(data))
        return types.SemanticTokens(data=data, result_id=result_id)

    def delta(self, uri: str, previous_id: str,
              data: list[int]) -> Union[types.SemanticTokens, types.SemanticTokensDelta]:
        """One edit from the result sent under previous_id, or the whole
        tokens when that is not the last result sent for the document."""
        sent = self._sent.get(uri)
        if sent is None or sent[0] != previous_id:
            return self.full(uri, data)
        _, previous, before = sent
        # The tokens before and after a change are mostly the same: one edit
        # replaces what lies between their common start and common end.
        after = _bytes(data)
        start = _common_length(before, after, len(previous), len(data), from_end=False)
        end = _common_length(before, after, len(previous) - start, len(data) - start, from_end=True)
        result_id = str(next(self._ids))
        self._sent[uri] = (result_id, data, after)
        edits = []
        if start < len(previous) - end or start < len(data) - end:
            edits.append(types.SemanticTokensEdit(start=start, delete_count=len(previous) - end - start,
                                                  data=data[start:len(data) - end]))
        return types.SemanticTokensDelta(edits=edits, result_id=result_id)

    def forget(self, uri: str) -> None:
        self._sent.pop(uri, None)


def _bytes(data: list[int]) -> memoryview:
    return memoryview(array.array("I", data)).cast("B")


def _common_length(before: memoryview, after: memoryview, before_count: int, after_count: int,
                   from_end: bool) -> int:
    """How many numbers the two share at their start (or end), of at most
    the counts given; found by halving with comparisons of bytes, since a
    document's tokens run to millions of numbers and a keystroke changes a few."""

    def same(count: int) -> bool:
        size = count * 4
        if from_end:
            return before[len(before) - size:] == after[len(after) - size:]
        return before[:size] == after[:size]

    low, high = 0, min(before_count, after_count)
    while low < high:
        middle = (low + high + 1) // 2
        if same(middle):
            low = middle
        else:
            high = middle - 1
    return low
