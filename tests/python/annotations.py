"""Cursor and range marks written into fixture text.

A fixture says where things are instead of counting lines and columns by hand:

    .Section ^Intro            a cursor
    .ref:[[intro]]             a range
    $decl[[intro]], $use^x     named ones ("$" then letters, digits or "_")

`Annotations(text)` strips the marks and keeps the clean `text`; positions come
back as (line, character) with characters counted in UTF-16 code units, the
unit of the editor protocol. Ranges may nest. A fixture cannot hold a literal
"^", "[[" or "]]", nor "$" directly followed by a name and one of those.
"""

import re
from collections import defaultdict

Point = tuple[int, int]
Span = tuple[Point, Point]

_MARK = re.compile(r"\$(\w+)(?=\^|\[\[)|\^|\[\[|\]\]")


def utf16_length(text: str) -> int:
    return len(text.encode("utf-16-le")) // 2


class Annotations:
    def __init__(self, annotated: str):
        self._points: dict[str, list[Point]] = defaultdict(list)
        self._ranges: dict[str, list[Span]] = defaultdict(list)
        clean: list[str] = []
        line, character = 0, 0
        open_ranges: list[tuple[str, Point]] = []
        name = ""
        position = 0
        for mark in _MARK.finditer(annotated):
            piece = annotated[position:mark.start()]
            clean.append(piece)
            line, character = _advance(line, character, piece)
            position = mark.end()
            token = mark.group(0)
            if mark.group(1) is not None:
                name = mark.group(1)
                continue
            if token == "^":
                self._points[name].append((line, character))
            elif token == "[[":
                open_ranges.append((name, (line, character)))
            else:
                if not open_ranges:
                    raise ValueError(f"']]' without '[[' at {line}:{character}")
                opened_name, start = open_ranges.pop()
                self._ranges[opened_name].append((start, (line, character)))
            name = ""
        if open_ranges:
            raise ValueError(f"unclosed '[[' at {open_ranges[-1][1]}")
        clean.append(annotated[position:])
        self.text = "".join(clean)

    def point(self, name: str = "") -> Point:
        return _only(self._points, name, "point")

    def points(self, name: str = "") -> list[Point]:
        return list(self._points.get(name, []))

    def range(self, name: str = "") -> Span:
        return _only(self._ranges, name, "range")

    def ranges(self, name: str = "") -> list[Span]:
        return list(self._ranges.get(name, []))


def _advance(line: int, character: int, piece: str) -> Point:
    breaks = piece.count("\n")
    if breaks == 0:
        return line, character + utf16_length(piece)
    return line + breaks, utf16_length(piece[piece.rindex("\n") + 1:])


def _only(marks: dict, name: str, kind: str):
    found = marks.get(name, [])
    if len(found) != 1:
        raise ValueError(f"expected one {kind} named {name!r}, found {len(found)}")
    return found[0]
