"""The grammar's editor queries (grammar/queries) through the tree-sitter CLI:
the documents of the example project and of the writer's guide highlighted
as the construct table below says, and the injections, folds and indents that
editors read from the queries. The highlight tests of grammar/test/highlight
run with `tree-sitter test` (scripts/grammar-test)."""

import re
from collections import defaultdict
from typing import Optional

import pytest

from annotations import Annotations
from documentation import guide_examples
from source_tree import ROOT
from tree_sitter_cli import Node, Point, TreeSitterCli

QUERIES = ROOT / "grammar" / "queries"
HIGHLIGHT_TESTS = sorted((ROOT / "grammar" / "test" / "highlight").glob("*.kob"))


@pytest.fixture(scope="session")
def cli(tmp_path_factory) -> TreeSitterCli:
    return TreeSitterCli(ROOT, tmp_path_factory.mktemp("tree-sitter"))


@pytest.fixture(scope="session")
def examples(tmp_path_factory) -> list:
    """The example project's documents and the guide's clean examples."""
    folder = tmp_path_factory.mktemp("guide")
    for example in guide_examples():
        if example.info == "kobu":
            (folder / f"guide-{example.line}.kob").write_text(example.text, encoding="utf-8")
    return sorted((ROOT / "examples").rglob("*.kob")) + sorted(folder.glob("*.kob"))


@pytest.fixture(scope="session")
def highlighted(cli, examples) -> dict:
    """Every example document, highlighted in one run."""
    return cli.highlight(examples)


# The capture of each construct, which every other colouring of Kobu follows.
# A body's capture depends on its environment's name.
CONSTRUCTS = {
    "comment": "comment",
    "filename": "string.special.path",
    "document_part_type": "type",
    "document_part_title": "markup.heading",
    "kobject_type": "type",
    "outer_environment_type": "function.macro",
    "short_inner_environment_type": "function.macro",
    "verbose_inner_environment_type": "function.macro",
    "verbose_inner_environment_meta": "attribute",
    "verbose_inner_environment_hash_end": "label",
    "verbose_inner_environment_at_end": "label",
    "math_environment_body": "markup.math",
}
BODIES = {
    "emph": "markup.italic",
    "strong": "markup.strong",
    "code": "markup.raw",
    "ref": "label",
    "eqref": "label",
    "cite": "label",
}


def expected_capture(node: Node) -> Optional[str]:
    def name(type_child: str) -> str:
        found = node.parent.child(type_child)
        return found.text if found else ""

    if node.type in CONSTRUCTS:
        return CONSTRUCTS[node.type]
    if node.type == "short_inner_environment_body":
        return BODIES.get(name("short_inner_environment_type"))
    if node.type == "verbose_inner_environment_body":
        if node.parent.type == "verbose_inner_environment_classic":
            return BODIES.get(name("verbose_inner_environment_type"))
        return "markup.link"
    if node.type == "fragile_outer_environment_body":
        return "markup.math" if name("outer_environment_type") == "math" else "markup.raw.block"
    if node.type == "block" and node.parent.type == "implicit_outer_environment":
        return "markup.quote"
    return None


def first_field(meta_block: Node) -> Point:
    """Where the key of a meta block's first field starts."""
    line = meta_block.text.split("\n")[1]
    return meta_block.start[0] + 1, len(line.encode()) - len(line.lstrip().encode())


def test_every_construct_of_the_examples_has_its_capture(cli, examples, highlighted):
    wrong = []
    for path in examples:
        for node in cli.parse(path).walk():
            point, expected = node.start, expected_capture(node)
            if node.type == "meta_block":
                # Coloured by the YAML injection.
                point, expected = first_field(node), "property"
            actual = highlighted[path].at(point)
            if expected and actual != expected:
                wrong.append(f"{path.name}:{point[0] + 1}: {node.type} {actual}, expected {expected}")
    assert wrong == []


def test_no_node_is_highlighted_twice(cli, examples):
    """Editors disagree on which of two patterns that capture one node wins,
    so no node may be captured twice under different names."""
    twice = []
    for path, captures in cli.query(QUERIES / "highlights.scm", HIGHLIGHT_TESTS + examples).items():
        names = defaultdict(set)
        for capture in captures:
            if not capture.name.startswith("_"):
                names[capture.start, capture.end].add(capture.name)
        twice += [(path.name, span, sorted(n)) for span, n in names.items() if len(n) > 1]
    assert twice == []


@pytest.mark.parametrize("query", sorted(QUERIES.glob("*.scm")), ids=lambda path: path.name)
def test_every_query_runs_on_the_examples(cli, examples, query):
    found = cli.query(query, examples)
    assert set(found) == set(examples) and any(found.values())


def indentation(line: str) -> int:
    return len(line) - len(line.lstrip(" "))


def test_indent_captures_reproduce_the_examples_indentation(cli, examples):
    """A line sits one level deeper for each @indent node that holds it and
    starts on an earlier line (several starting on one line count once), as
    Helix and Zed compute it; only a verbatim body may indent further."""
    by_path = cli.query(QUERIES / "indents.scm", examples + HIGHLIGHT_TESTS)
    wrong = []
    for path, captures in by_path.items():
        lines = path.read_text(encoding="utf-8").split("\n")
        indents = [c for c in captures if c.name == "indent"]
        verbatim = [(n.start[0], n.end[0]) for n in cli.parse(path).walk() if n.type == "fragile_outer_environment_body"]
        for row, line in enumerate(lines):
            if not line.strip() or line.startswith("%"):
                continue
            starts = {c.start[0] for c in indents if c.start[0] < row and (c.end[0] > row or c.end == (row, len(line)))}
            expected = 2 * len(starts)
            in_verbatim = any(first <= row <= last for first, last in verbatim)
            if indentation(line) != expected and not (in_verbatim and indentation(line) > expected):
                wrong.append(f"{path.name}:{row + 1}: indented {indentation(line)}, queries say {expected}")
    assert wrong == []


FOLDED = """\
[[.Chapter Folding
  label: ch-fold

A paragraph is not folded.

  [[An indented paragraph
  is folded.]]


[[.Theorem:
  label: thm-fold

  [[.note:

    Inside.]]

  [[!code:
    language: python

    print("folded")]]]]]]


[[.Section Short]]

[[.Section Last
Text.]]
"""


def test_folds_are_parts_kobjects_and_environments(cli, tmp_path):
    marks = Annotations(FOLDED)
    path = tmp_path / "folds.kob"
    path.write_text(marks.text, encoding="utf-8")
    captures = cli.query(QUERIES / "folds.scm", [path])[path]
    # A node that ends with its line break ends at column 0 of the next line.
    folds = sorted((c.start[0], c.end[0] - (c.end[1] == 0)) for c in captures)
    assert folds == sorted((start[0], end[0]) for start, end in marks.ranges())


CODE = """\
.Section Code

!code:
  language: python

  $python[[print("hello")]]

!code:
  language: c

  $c[[int x;]]

!code:
  label: lst-js
  language: javascript
  caption: Two fields around the language

  $javascript[[let x = 1;]]

!code:
  language: cpp

  $cpp[[int y{2};]]

!code:
  language: python3

  not a language that editors name so

!code:

  no language at all

!math:
  language: python

  x^2
"""


def test_code_bodies_are_injected_in_the_language_their_meta_block_names(cli, tmp_path):
    marks = Annotations(CODE)
    path = tmp_path / "code.kob"
    path.write_text(marks.text, encoding="utf-8")
    # Each pattern sets one language, in the order of the file.
    languages = re.findall(r'#set! injection.language "([^"]+)"', (QUERIES / "injections.scm").read_text())
    injected = {
        c.start[0]: languages[c.pattern]
        for c in cli.query(QUERIES / "injections.scm", [path])[path]
        if c.name == "injection.content" and languages[c.pattern] != "yaml"
    }
    expected = {marks.range(language)[0][0]: language for language in ("python", "c", "javascript", "cpp")}
    assert injected == expected
