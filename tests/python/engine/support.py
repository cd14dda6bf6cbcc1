"""What the engine's tests share: the module `kobuan` from the build, a small
test dialect, loaded analyzers, and a way to run code in a fresh interpreter."""

import os
import subprocess
import sys
import textwrap
from dataclasses import dataclass
from pathlib import Path

# The parent conftest has set KOBU_BUILD_DIR to the build folder.
BUILD = Path(os.environ["KOBU_BUILD_DIR"])
sys.path.insert(0, str(BUILD / "python"))

import kobuan  # noqa: E402

# Small on purpose: each element is there for a test. "ref" and the "see"
# field refer to any label; "eqref" only to labels of kobjects; "figref" only
# to labels of Figure kobjects.
TEST_DIALECT = """\
name: test
version_code: 1
version_name: one
description: A dialect for the engine's tests.
implicit_outer_environment: note
document_parts:
  - name: Section
    description: A section of the document.
    meta_block:
      required_fields:
        - name: label
      optional_fields:
        - name: see
          references:
            - meta_key: label
  - name: Chapter
    description: |-
      A chapter.
      It spans several sections.
    meta_block:
      optional_fields:
        - name: label
kobjects:
  - name: Theorem
    description: A proven statement.
    meta_block:
      optional_fields:
        - name: label
  - name: Figure
    description: A picture with a caption.
    meta_block:
      optional_fields:
        - name: label
        - name: caption
environments:
  - name: emph
    description: Emphasised text.
  - name: note
    description: A side note.
  - name: code
    description: Verbatim code.
    fragile: true
  - name: ref
    description: A reference to a label.
    references:
      - meta_key: label
  - name: eqref
    description: A reference to a kobject's label.
    references:
      - meta_key: label
        structure_type: kobject
  - name: figref
    description: A reference to a figure.
    references:
      - meta_key: label
        structure_type: kobject
        structure_name: Figure
shorthands:
  hash:
    description: A numbered reference.
    references:
      - meta_key: label
  at:
    description: A named reference.
    references:
      - meta_key: label
"""


@dataclass
class Loaded:
    """An analyzer with a workspace loaded, and requests by relative path."""

    analyzer: "kobuan.KobuAnalyzer"
    workspace: object

    def doc(self, relative: str) -> "kobuan.TextDocumentIdentifier":
        return kobuan.TextDocumentIdentifier(self.workspace.uri(relative))

    def position(self, relative: str, name: str = "") -> "kobuan.Position":
        return kobuan.Position(*self.workspace.marks[relative].point(name))

    def at(self, relative: str, name: str = "") -> "kobuan.TextDocumentPositionParams":
        return kobuan.TextDocumentPositionParams(self.doc(relative), self.position(relative, name))


def span(range_) -> tuple[tuple[int, int], tuple[int, int]]:
    """A protocol range as the ((line, character), (line, character)) that
    the annotations give."""
    return (range_.start.line, range_.start.character), (range_.end.line, range_.end.character)


def run_isolated(code: str) -> subprocess.CompletedProcess:
    """Runs Python code in a fresh interpreter with kobuan importable, so that
    a crash of the engine fails a test instead of ending the test run."""
    prelude = f"import sys; sys.path.insert(0, {str(BUILD / 'python')!r})\n"
    return subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=120)


def load_text(root: Path, dialect: Path, text: str):
    """An analyzer holding one document, doc.kob, written byte for byte into
    root (corpus texts hold "^", which annotated fixtures take for a cursor),
    and that document's identifier."""
    root.mkdir()
    path = root / "doc.kob"
    path.write_bytes(text.encode("utf-8"))
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(dialect))
    analyzer.load_workspace(root.as_uri())
    return analyzer, kobuan.TextDocumentIdentifier(path.as_uri())


def sweep_positions(root: Path, dialect: Path, body: str) -> None:
    """Runs `body` at every position of every document under root, and at a
    few past each line and past the text, in a fresh interpreter so that a
    crash fails the calling test alone. The body sees `analyzer`,
    `identifier` and `position`."""
    result = run_isolated(f"""
        from pathlib import Path
        import kobuan
        root = Path({str(root)!r})
        analyzer = kobuan.KobuAnalyzer()
        analyzer.set_dialect({str(dialect)!r})
        analyzer.load_workspace(root.as_uri())
        for path in sorted(root.rglob("*.kob")):
            identifier = kobuan.TextDocumentIdentifier(path.as_uri())
            lines = path.read_text(encoding="utf-8").split("\\n")
            for line in range(len(lines) + 2):
                for character in range(len(lines[min(line, len(lines) - 1)]) + 3):
                    position = kobuan.Position(line, character)
{textwrap.indent(textwrap.dedent(body).strip(), " " * 20)}
        print("swept")
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "swept"

