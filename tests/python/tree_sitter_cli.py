"""The tree-sitter CLI (scripts/tree-sitter) on the Kobu grammar and its
queries, read back as data: syntax trees, query captures, and the capture
that its highlighter gives each byte of a document.

The CLI finds grammars in the parser directories of a configuration file;
`TreeSitterCli` writes one that holds the Kobu grammar and the YAML grammar
from npm, so that meta blocks get their YAML injection. Its highlighter
paints each capture in the colour that the configuration's theme gives the
name; a theme with one colour per capture name turns the painted output back
into capture names.
"""

import json
import re
import subprocess
from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterator, Optional

Point = tuple[int, int]  # (row, byte column), as tree-sitter counts

_YAML = Path("node_modules") / "@tree-sitter-grammars" / "tree-sitter-yaml"
_CAPTURE_NAME = re.compile(r"@([\w.]+)")
_NODE = re.compile(r"^( *)(?:\w+: )?\((\w+) \[(\d+), (\d+)\] - \[(\d+), (\d+)\]")
_PATTERN = re.compile(r"^  pattern: (\d+)$")
_CAPTURE = re.compile(r"^    capture: (?:\d+ - )?([\w.]+), start: \((\d+), (\d+)\), end: \((\d+), (\d+)\)")
_STYLE = re.compile(rb"\x1b\[([\d;]*)m")


@dataclass
class Node:
    type: str
    start: Point
    end: Point
    text: str
    parent: Optional["Node"] = None
    children: list["Node"] = field(default_factory=list)

    def child(self, node_type: str) -> Optional["Node"]:
        return next((c for c in self.children if c.type == node_type), None)

    def walk(self) -> Iterator["Node"]:
        yield self
        for child in self.children:
            yield from child.walk()


@dataclass(frozen=True)
class Capture:
    pattern: int  # its index in the query file, from 0
    name: str
    start: Point
    end: Point


class Highlights:
    """The innermost capture painted on each byte of one document."""

    def __init__(self, text: bytes, names: list[Optional[str]]):
        self._names = names
        self._line_starts = _line_starts(text)

    def at(self, point: Point) -> Optional[str]:
        return self._names[self._line_starts[point[0]] + point[1]]


class TreeSitterCli:
    def __init__(self, root: Path, folder: Path):
        self.root = root
        parsers = folder / "parsers"
        (parsers / "tree-sitter-yaml").mkdir(parents=True)
        (parsers / "tree-sitter-kobu").symlink_to(root / "grammar")
        yaml = root / _YAML
        for part in ("src", "queries"):
            (parsers / "tree-sitter-yaml" / part).symlink_to(yaml / part)
        (parsers / "tree-sitter-yaml" / "package.json").write_text(json.dumps({
            "name": "tree-sitter-yaml",
            "tree-sitter": [{"scope": "source.yaml", "file-types": ["yaml"], "injection-regex": "^yaml$",
                             "highlights": "queries/highlights.scm"}],
        }))
        queries = [*(root / "grammar" / "queries").glob("*.scm"), *(yaml / "queries").glob("*.scm")]
        names = sorted({name for q in queries for name in _CAPTURE_NAME.findall(q.read_text())
                        if not name.startswith("_")})
        # Colour 0 would be indistinguishable from no colour at all.
        self._colours = {f"38;5;{i}": name for i, name in enumerate(names, start=1)}
        self.config = folder / "config.json"
        self.config.write_text(json.dumps({
            "parser-directories": [str(parsers)],
            "theme": {name: i for i, name in enumerate(names, start=1)},
        }))

    def run(self, *args) -> subprocess.CompletedProcess:
        return subprocess.run(
            [str(self.root / "scripts" / "tree-sitter"), *map(str, args)],
            capture_output=True, timeout=300,
        )

    def _checked(self, *args) -> bytes:
        finished = self.run(*args, "--config-path", self.config)
        assert finished.returncode == 0, finished.stderr.decode()
        return finished.stdout

    def parse(self, path: Path) -> Node:
        """The syntax tree of named nodes; fails on a syntax error."""
        source = path.read_bytes()
        line_starts = _line_starts(source)
        stack: list[tuple[int, Node]] = []
        root = None
        for line in self._checked("parse", path).decode().splitlines():
            match = _NODE.match(line)
            if not match:
                continue
            depth = len(match.group(1))
            r1, c1, r2, c2 = map(int, match.groups()[2:])
            while stack and stack[-1][0] >= depth:
                stack.pop()
            text = source[line_starts[r1] + c1:line_starts[r2] + c2].decode("utf-8")
            node = Node(match.group(2), (r1, c1), (r2, c2), text, stack[-1][1] if stack else None)
            if node.parent:
                node.parent.children.append(node)
            else:
                root = node
            stack.append((depth, node))
        assert root is not None
        return root

    def query(self, query: Path, paths: list[Path]) -> dict[Path, list[Capture]]:
        """Every capture of `query` in each document, by document."""
        found: dict[Path, list[Capture]] = {}
        by_name = {str(p): p for p in paths}
        current: list[Capture] = []
        pattern = -1
        for line in self._checked("query", query, *paths).decode().splitlines():
            if line in by_name:
                current = found.setdefault(by_name[line], [])
            elif match := _PATTERN.match(line):
                pattern = int(match.group(1))
            elif match := _CAPTURE.match(line):
                r1, c1, r2, c2 = map(int, match.groups()[1:])
                current.append(Capture(pattern, match.group(1), (r1, c1), (r2, c2)))
        return found

    def highlight(self, paths: list[Path]) -> dict[Path, Highlights]:
        """What the CLI's highlighter paints on each document, with every
        query and injection the editors get."""
        output = self._checked("highlight", *paths)
        texts = [path.read_bytes() for path in paths]
        text, names = bytearray(), []
        name = None
        position = 0
        for style in _STYLE.finditer(output):
            piece = output[position:style.start()]
            text += piece
            names += [name] * len(piece)
            name = self._colours.get(style.group(1).decode())
            position = style.end()
        piece = output[position:]
        text += piece
        names += [name] * len(piece)
        assert bytes(text) == b"".join(texts), "the highlighter did not paint the documents as they are"
        result = {}
        offset = 0
        for path, source in zip(paths, texts):
            result[path] = Highlights(source, names[offset:offset + len(source)])
            offset += len(source)
        return result


def _line_starts(text: bytes) -> list[int]:
    return [0] + [i + 1 for i, byte in enumerate(text) if byte == ord("\n")]
