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
        self._sent: dict[str, tuple[str, list[int], bytes]] = {}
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
        start = _common_bytes(before, after, min(len(before), len(after)), from_end=False) // 4
        shortest = min(len(previous), len(data)) - start
        end = _common_bytes(before, after, shortest * 4, from_end=True) // 4
        result_id = str(next(self._ids))
        self._sent[uri] = (result_id, data, after)
        edits = []
        if start < len(previous) - end or start < len(data) - end:
            edits.append(types.SemanticTokensEdit(start=start, delete_count=len(previous) - end - start,
                                                  data=data[start:len(data) - end]))
        return types.SemanticTokensDelta(edits=edits, result_id=result_id)

    def forget(self, uri: str) -> None:
        self._sent.pop(uri, None)


def _bytes(data: list[int]) -> bytes:
    return array.array("I", data).tobytes()


def _common_bytes(before: bytes, after: bytes, limit: int, from_end: bool) -> int:
    """How many bytes the two share at their start (or end), of at most
    `limit`. A document's tokens run to millions of numbers and a keystroke
    changes a few: slices of bytes compare at the speed of memory, so the
    shared part is crossed in long pieces first, then in ever shorter ones."""

    def same(at: int, size: int) -> bool:
        if from_end:
            return before[len(before) - at - size:len(before) - at] == after[len(after) - at - size:len(after) - at]
        return before[at:at + size] == after[at:at + size]

    at = 0
    size = 1 << 16
    while size:
        while at + size <= limit and same(at, size):
            at += size
        size >>= 4
    return at
