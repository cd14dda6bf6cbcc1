"""End to end: the quick fixes of `kobu serve`, each applied to the text as
an editor would; once applied, the finding it fixes is gone."""

import pytest

from annotations import utf16_length
from check_fixtures import DIALECT, EXPECTED
from lsp_session import FULL_CAPABILITIES, asynchronous, serve, span, uri_path

MAIN = (
    ".include [[gone.kob]]\n"
    "\n"
    ".[[Chaptr]] Intro\n"
    "  label: intro\n"
    "\n"
    "See .ref:[[intr]] here.\n"
    "\n"
    "\n"
    ".[[Section]] Two\n"
    "\n"
    "Text.\n"
    "\n"
    "\n"
    ".[[Section]] Three\n"
    "  see: intro\n"
    "\n"
    "Text.\n"
)
LABELS = ".Chapter Labels\n  label: intra\n\n.Theorem:\n  label: intros\n\n  Text.\n"
OTHERS = "".join(f".Chapter C{i}\n  label: {name}\n\nText.\n\n\n" for i, name in enumerate(["entry", "in", "into", "zzz"]))


def apply(text: str, edits) -> str:
    """The text with the edits applied, positions in UTF-16 units."""
    lines = text.split("\n")

    def offset(point) -> int:
        line = lines[point.line]
        characters, units = 0, 0
        while units < point.character and characters < len(line):
            units += utf16_length(line[characters])
            characters += 1
        return sum(len(earlier) + 1 for earlier in lines[:point.line]) + characters

    for edit in sorted(edits, key=lambda e: (e.range.start.line, e.range.start.character), reverse=True):
        text = text[:offset(edit.range.start)] + edit.new_text + text[offset(edit.range.end):]
    return text


@pytest.fixture
def project(workspace, tmp_path):
    dialect = tmp_path / "checks.yaml"
    dialect.write_text(DIALECT, encoding="utf-8")
    return workspace({"Kobfile": "", "main.kob": MAIN, "labels.kob": LABELS, "others.kob": OTHERS}), dialect


CHECK_CODES = {code for code, _, _ in EXPECTED}

# (mark, code, titles of the fixes offered, best first, and text the preferred one leaves)
FIXES = [
    (1, "unknown-part", ["Replace with 'Chapter'"], ".Chapter Intro"),
    (2, "broken-reference",
     # At distance 2, "entry" and "in" before "intros", which, like "zzz", is left out.
     ["Replace with 'into'", "Replace with 'intra'", "Replace with 'intro'", "Replace with 'entry'",
      "Replace with 'in'"], "See .ref:into here."),
    (3, "missing-field", ["Add the field 'label'"], ".Section Two\n  label: \"\"\n\nText."),
    (4, "missing-field", ["Add the field 'label'"], ".Section Three\n  see: intro\n  label: \"\"\n\nText."),
]


@pytest.mark.parametrize("mark, code, titles, text", FIXES, ids=[f"{code}-{mark}" for mark, code, _, _ in FIXES])
@asynchronous
async def test_a_fix_applied_removes_its_finding(kobu, project, mark, code, titles, text):
    files, dialect = project
    uri, marks = files.uri("main.kob"), files.marks["main.kob"]
    target = marks.ranges()[mark]
    async with serve(kobu.path, files.root, "--dialect", str(dialect), capabilities=FULL_CAPABILITIES) as session:
        found = await session.open(uri, files.text("main.kob"))
        assert (code, target) in [(d.code, span(d.range)) for d in found]
        actions = [a for a in await session.code_actions(uri, target) if a.diagnostics[0].code == code]
        assert [a.title for a in actions] == titles
        assert [a.is_preferred for a in actions] == [True] + [None] * (len(titles) - 1)
        assert all(a.kind == "quickfix" and span(a.diagnostics[0].range) == target for a in actions)
        mended = apply(files.text("main.kob"), actions[0].edit.changes[uri])
        assert text in mended
        left = await session.change(uri, mended)
        assert (code, target) not in [(d.code, span(d.range)) for d in left]
        # And the text still parses: nothing but findings of checks is left.
        assert all(d.code in CHECK_CODES for d in left), [d.message for d in left]


@asynchronous
async def test_the_missing_file_of_an_include_is_created(kobu, project):
    files, dialect = project
    uri = files.uri("main.kob")
    target = files.marks["main.kob"].ranges()[0]
    async with serve(kobu.path, files.root, "--dialect", str(dialect), capabilities=FULL_CAPABILITIES) as session:
        await session.open(uri, files.text("main.kob"))
        [action] = await session.code_actions(uri, target)
        assert (action.title, action.is_preferred) == ("Create 'gone.kob'", True)
        [create] = action.edit.document_changes
        assert (create.kind, uri_path(create.uri)) == ("create", files.path("gone.kob").resolve())
        uri_path(create.uri).write_text("", encoding="utf-8")
        left = await session.change(uri, files.text("main.kob"))
        assert "missing-include" not in [d.code for d in left]
