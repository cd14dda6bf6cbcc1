"""The grammar's corpus cases (grammar/test/corpus/*.txt), read the way the
tree-sitter CLI reads them, so that the engine's tests reuse its inputs."""

import re
from dataclasses import dataclass
from pathlib import Path

CORPUS = Path(__file__).resolve().parents[3] / "grammar" / "test" / "corpus"

_HEADER = re.compile(r"^={3,}\n(?P<name>[^\n]*)\n(?P<attributes>(?::[^\n]*\n)*)={3,}\n", re.M)
_DIVIDER = re.compile(r"^-{3,}\n", re.M)


@dataclass(frozen=True)
class Case:
    name: str
    attributes: tuple[str, ...]
    input: str


def cases(file_name: str) -> list[Case]:
    text = (CORPUS / file_name).read_text(encoding="utf-8")
    found = []
    for header in _HEADER.finditer(text):
        divider = _DIVIDER.search(text, header.end())
        # As the CLI does: the input ends before the line break that precedes the divider.
        source = text[header.end():divider.start()]
        source = source[:-1] if source.endswith("\n") else source
        attributes = tuple(line[1:] for line in header["attributes"].splitlines())
        found.append(Case(header["name"], attributes, source))
    return found


def case(file_name: str, name_start: str) -> Case:
    return next(c for c in cases(file_name) if c.name.startswith(name_start))
