"""End to end: the checks of documents against their dialect and project,
published by `kobu serve` beside the syntax diagnostics."""

import pytest
from lsprotocol import types

from check_fixtures import DIALECT, EXPECTED, FAULTY
from lsp_session import asynchronous, serve, span

ERROR, WARNING = types.DiagnosticSeverity.Error, types.DiagnosticSeverity.Warning

@pytest.fixture
def dialect(tmp_path):
    path = tmp_path / "checks.yaml"
    path.write_text(DIALECT, encoding="utf-8")
    return path


def findings(diagnostics):
    return [(d.code, d.severity, d.message, span(d.range)) for d in diagnostics]


@asynchronous
async def test_every_check_reports_with_its_code_and_severity(kobu, workspace, dialect):
    project = workspace({"Kobfile": "", **FAULTY})
    marks = project.marks["main.kob"]
    async with serve(kobu.path, project.root, "--dialect", str(dialect)) as session:
        diagnostics = await session.open(project.uri("main.kob"), project.text("main.kob"))
        assert {d.source for d in diagnostics} == {"kobu"}
        severities = {"error": ERROR, "warning": WARNING}
        assert findings(diagnostics) == [(code, severities[severity], message, marks.range(code.replace("-", "_")))
                                         for code, severity, message in EXPECTED]
        # The duplicate is reported on both declarations.
        other = await session.open(project.uri("other.kob"), project.text("other.kob"))
        assert [(d.code, span(d.range)) for d in other if d.code == "duplicate-value"] == \
            [("duplicate-value", project.marks["other.kob"].range("duplicate_value"))]


@asynchronous
async def test_the_kobfile_sets_levels_and_its_faults_are_reported_on_it(kobu, workspace, dialect):
    project = workspace({
        "Kobfile": (
            "builder:\n  bibtex: refs.bib\n"
            "checks:\n"
            "  unknown-field: off\n"
            "  broken-reference: error\n"
            "  $unknown[[no-such-check]]: off\n"
            "  missing-field: $level[[loud]]\n"
        ),
        "main.kob": ".Section Intro\n  lable: intro\n\nSee .ref:nowhere here.\n",
    })
    settings = project.marks["Kobfile"]
    async with serve(kobu.path, project.root, "--dialect", str(dialect)) as session:
        diagnostics = await session.open(project.uri("main.kob"), project.text("main.kob"))
        # Off: no unknown field; raised: the broken reference; unknown level: missing-field keeps its own.
        assert [(d.code, d.severity) for d in diagnostics] == [("missing-field", ERROR), ("broken-reference", ERROR)]
        faults = await session.diagnostics(project.uri("Kobfile"))
        assert [(d.code, d.severity, span(d.range)) for d in faults] == [
            ("check-setting", WARNING, settings.range("unknown")), ("check-setting", WARNING, settings.range("level"))]
        assert faults[0].message.startswith("unknown check 'no-such-check': the checks are unknown-part, ")
        assert faults[1].message == ("unknown level 'loud' for the check 'missing-field': a level is error, warning, "
                                     "information, hint or off")


# What is left after the comments: silenced findings are not marked.
SILENCED = (
    ".Section Intro\n"
    "  label: intro\n"
    "  # kobu: ignore unknown-field\n"
    "  lable: x\n"
    "  sea: y # kobu: ignore\n"
    "  $field[[seee]]: z # kobu: ignore broken-reference\n"
    "\n"
    "% kobu: ignore broken-reference\n"
    "See .ref:gone here.\n"
    "\n"
    "% kobu: ignore unknown-field, broken-reference\n"
    "And .ref:gone2 there.\n"
    "\n"
    "% kobu: ignore unknown-field\n"
    "But .ref:$reference[[gone3]] stays.\n"
    "\n"
    "Here .ref:gone4 % kobu: ignore\n"
    "\n"
    "% kobu: ignorance is no directive\n"
    "So .ref:$reference[[gone5]] stays.\n"
)


@asynchronous
async def test_a_comment_silences_checks_on_its_line_or_the_next(kobu, workspace, dialect):
    project = workspace({"Kobfile": "", "main.kob": SILENCED})
    marks = project.marks["main.kob"]
    async with serve(kobu.path, project.root, "--dialect", str(dialect)) as session:
        diagnostics = await session.open(project.uri("main.kob"), project.text("main.kob"))
        assert [(d.code, span(d.range)) for d in diagnostics] == [
            ("unknown-field", marks.range("field")),
            *[("broken-reference", reference) for reference in marks.ranges("reference")]]


@asynchronous
async def test_a_change_republishes_the_open_documents_whose_findings_it_changes(kobu, workspace, dialect):
    project = workspace({
        "Kobfile": "",
        "main.kob": ".Chapter Main\n  label: main\n\nSee .ref:$reference[[later]].\n",
        "other.kob": ".Chapter Other\n  label: other\n\nText.\n",
    })
    main, other = project.uri("main.kob"), project.uri("other.kob")
    async with serve(kobu.path, project.root, "--dialect", str(dialect)) as session:
        [broken] = await session.open(main, project.text("main.kob"))
        assert (broken.code, span(broken.range)) == ("broken-reference", project.marks["main.kob"].range("reference"))
        assert await session.open(other, project.text("other.kob")) == []
        # Declaring the label in the other document mends the reference.
        assert await session.change(other, ".Chapter Other\n  label: later\n\nText.\n") == []
        assert await session.diagnostics(main) == []
        # And a second declaration of main's label makes both duplicates.
        [duplicate] = await session.change(other, ".Chapter Other\n  label: main\n\nText.\n")
        assert duplicate.code == "duplicate-value"
        assert [d.code for d in await session.diagnostics(main)] == ["duplicate-value", "broken-reference"]
