"""Semantic tokens answered as deltas: the last result sent for each
document, under an id, and the edit that turns it into the next one."""

import itertools
from typing import Union

from lsprotocol import types


class TokenResults:
    def __init__(self):
        self._sent: dict[str, tuple[str, list[int]]] = {}
        self._ids = itertools.count(1)

    def full(self, uri: str, data: list[int]) -> types.SemanticTokens:
        result_id = str(next(self._ids))
        self._sent[uri] = (result_id, data)
        return types.SemanticTokens(data=data, result_id=result_id)

    def delta(self, uri: str, previous_id: str,
              data: list[int]) -> Union[types.SemanticTokens, types.SemanticTokensDelta]:
        """One edit from the result sent under previous_id, or the whole
        tokens when that is not the last result sent for the document."""
        sent = self._sent.get(uri)
        if sent is None or sent[0] != previous_id:
            return self.full(uri, data)
        previous = sent[1]
        # The tokens before and after a change are mostly the same: one edit
        # replaces what lies between their common start and common end.
        start = 0
        limit = min(len(previous), len(data))
        while start < limit and previous[start] == data[start]:
            start += 1
        end = 0
        while end < limit - start and previous[-1 - end] == data[-1 - end]:
            end += 1
        result_id = str(next(self._ids))
        self._sent[uri] = (result_id, data)
        edits = []
        if start < len(previous) - end or start < len(data) - end:
            edits.append(types.SemanticTokensEdit(start=start, delete_count=len(previous) - end - start,
                                                  data=data[start:len(data) - end]))
        return types.SemanticTokensDelta(edits=edits, result_id=result_id)

    def forget(self, uri: str) -> None:
        self._sent.pop(uri, None)
