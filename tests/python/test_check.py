"""`kobu check` and the command line's handling of bad usage."""

import io
import json
import os
import re
import shutil
from pathlib import Path

import pytest

from annotations import Annotations
from check_fixtures import DIALECT, EXPECTED, FAULTY

BROKEN_LINE = "Grüße 😀 "
# Two characters before the colon make a type; one makes a syntax error.
BROKEN_TEXT = ".b:x y"


@pytest.fixture
def handbook(repo, tmp_path):
    copy = tmp_path / "handbook"
    shutil.copytree(repo.example, copy)
    return copy


@pytest.mark.parametrize(
    "path, summary",
    [("handbook", "checked 4 documents: no errors"), ("handbook/chapters/intro.kob", "checked 1 document: no errors")],
    ids=["folder", "file"],
)
def test_the_example_project_is_clean(kobu, handbook, path, summary):
    finished = kobu.run("check", path, cwd=handbook.parent)
    assert (finished.returncode, finished.stdout, finished.stderr) == (0, summary + "\n", "")


def test_errors_are_reported_as_path_line_column(kobu, handbook):
    intro = handbook / "chapters" / "intro.kob"
    lines = intro.read_text(encoding="utf-8").split("\n")
    # Inside the first paragraph, after text with an accented letter and an
    # astral character, which the column counts as one character each.
    broken = lines.index("") + 2
    lines.insert(broken, BROKEN_LINE + BROKEN_TEXT)
    intro.write_text("\n".join(lines), encoding="utf-8")

    finished = kobu.run("check", "handbook", cwd=handbook.parent)
    assert finished.returncode == 1
    assert finished.stdout.splitlines() == [
        f"handbook/chapters/intro.kob:{broken + 1}:{len(BROKEN_LINE) + 1}: error: Syntax error",
        "checked 4 documents: 1 error in 1 document",
    ]


@pytest.mark.parametrize(
    "data, diagnostic",
    [
        (b".Section A\n\nCaf\xe9 au lait.\n", "3:4: error: Invalid UTF-8 (byte 0xE9): Kobu documents are UTF-8 text"),
        (b"\x7fELF\x02\x01\x01\x00" * 64, "1:1: error: Not a text document: the file holds binary data"),
    ],
    ids=["latin-1", "binary"],
)
def test_a_file_that_is_not_utf8_is_an_error(kobu, tmp_path, data, diagnostic):
    (tmp_path / "bad.kob").write_bytes(data)
    finished = kobu.run("check", "bad.kob", cwd=tmp_path)
    assert (finished.returncode, finished.stderr) == (1, "")
    assert finished.stdout.splitlines() == [f"bad.kob:{diagnostic}", "checked 1 document: 1 error in 1 document"]


@pytest.mark.parametrize(
    "arguments, message",
    [
        ([], "the following arguments are required: COMMAND"),
        (["check"], "the following arguments are required: PATH"),
        (["check", "nowhere"], "kobu check: no such file or folder: nowhere"),
        (["check", "--dialect", "nowhere.yaml", "examples"], "kobu check: dialect file not found: nowhere.yaml"),
        (["serve", "--dialect", "nowhere.yaml"], "kobu serve: dialect file not found: nowhere.yaml"),
    ],
    ids=["no-command", "no-path", "missing-path", "missing-dialect", "serve-missing-dialect"],
)
def test_bad_usage(kobu_cli, arguments, message):
    finished = kobu_cli.run(*arguments)
    assert finished.returncode == 2
    assert message in finished.stderr
    assert "Traceback" not in finished.stderr


REQUIRED = """\
name: broken
version_code: 1
version_name: "1"
description: A dialect under test.
implicit_outer_environment: quote
environments:
  - name: quote
    description: A quotation.
"""


# Each kind of fault, with its place marked "^" in the dialect and the
# message the writer reads after "cannot load dialect PATH: ".
@pytest.mark.parametrize(
    "dialect, message",
    [
        ("name: [unclosed\n^", "yaml-cpp: error at line 2, column 1: end of sequence flow not found"),
        ("^" + REQUIRED.replace("name: broken\n", "") + "shorthands: {}\n", "top level{at}: 'name' is missing"),
        ("^" + REQUIRED, "top level{at}: 'shorthands' is missing"),
        (REQUIRED + "document_parts:\n  - ^name: Section\nshorthands: {}\n",
         "document_parts[0] (Section){at}: 'description' is missing"),
        (REQUIRED + "  - name: code\n    description: Code.\n    fragile: ^sometimes\nshorthands: {}\n",
         "environments[1] (code){at}: 'fragile' must be true or false, not 'sometimes'"),
        (REQUIRED + "document_parts:\n  - name: Section\n    ^descripton: A section.\nshorthands: {}\n",
         "document_parts[0] (Section){at}: unknown key 'descripton' (expected name, description, meta_block)"),
        (REQUIRED + "kobjects:\n  - name: ^theorem lower\n    description: A theorem.\nshorthands: {}\n",
         "kobjects[0] (theorem lower){at}: the name 'theorem lower' cannot be written in a document: "
         "a kobject's type is a capital letter followed by letters"),
        (REQUIRED + "  - name: ^quote\n    description: Again.\nshorthands: {}\n",
         "environments[1] (quote){at}: the environment 'quote' is declared twice "
         "(first in environments[0] (quote) at line 7, column 11)"),
        (REQUIRED + "shorthands:\n  hash:\n    description: ^A label \udce9.\n",
         "shorthands.hash{at}: 'description' is not valid UTF-8: '\\xE9' at byte 8"),
    ],
    ids=["not-yaml", "missing-name", "missing-shorthands", "part-without-description", "fragile-not-boolean",
         "misspelt-key", "unwritable-name", "duplicate-name", "not-utf8"],
)
def test_a_malformed_dialect_is_refused_with_its_place(kobu, repo, tmp_path, dialect, message):
    marks = Annotations(dialect)
    line, character = marks.point()
    path = tmp_path / "dialect.yaml"
    path.write_bytes(marks.text.encode("utf-8", errors="surrogateescape"))
    finished = kobu.run("check", "--dialect", path, repo.example)
    assert (finished.returncode, finished.stdout) == (2, "")
    at = f" at line {line + 1}, column {character + 1}"
    assert finished.stderr == f"kobu check: cannot load dialect {path}: {message.format(at=at)}\n"


def test_a_dialect_naming_an_undeclared_implicit_environment_loads_with_a_warning(kobu, repo, tmp_path):
    marks = Annotations(REQUIRED.replace("implicit_outer_environment: quote", "implicit_outer_environment: ^indented")
                        + "shorthands: {}\n")
    line, character = marks.point()
    path = tmp_path / "dialect.yaml"
    path.write_text(marks.text, encoding="utf-8")
    finished = kobu.run("check", "--dialect", path, repo.example)
    # The dialect is in force: it declares none of the example's document parts.
    *findings, summary = finished.stdout.splitlines()
    assert (finished.returncode, summary.startswith("checked 4 documents: ")) == (1, True), finished.stderr
    assert findings and all(finding.endswith(("[unknown-part]", "[unknown-kobject]", "[unknown-environment]"))
                            for finding in findings)
    assert finished.stderr == (f"kobu check: warning: dialect {path}: top level at line {line + 1}, column "
                               f"{character + 1}: implicit_outer_environment names no environment of the dialect: "
                               "'indented'\n")


def bomb() -> str:
    """Nested aliases: 100 parts share a block of 100 fields that share 100
    references, a million references from 7 KB."""
    references = "[" + ", ".join(["{meta_key: label}"] * 100) + "]"
    fields = ", ".join([f"{{name: f0, references: &refs {references}}}"] +
                       [f"{{name: f{i}, references: *refs}}" for i in range(1, 100)])
    parts = "\n".join(f"  - {{name: P{chr(97 + i // 26)}{chr(97 + i % 26)}, description: d, meta_block: *block}}"
                      for i in range(1, 100))
    return (REQUIRED + f"document_parts:\n  - {{name: Paa, description: d, meta_block: &block "
            f"{{optional_fields: [{fields}]}}}}\n{parts}\nshorthands: {{}}\n")


def make_fifo(path):
    os.mkfifo(path)


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda path: path.mkdir(), re.escape("kobu check: the dialect is a folder, not a file: {path}")),
        (make_fifo,
         re.escape("kobu check: cannot load dialect {path}: the dialect path '{path}' is not a regular file")),
        # The engine is given the path with its links followed.
        (lambda path: path.symlink_to("/dev/zero"),
         re.escape("kobu check: cannot load dialect {path}: the dialect path '/dev/zero' is not a regular file")),
        (lambda path: path.write_bytes(b"#" * (8 * 1024 * 1024 + 1)),
         re.escape("kobu check: cannot load dialect {path}: the dialect file '{path}' is larger than 8 MiB")),
        # Where the count runs out depends on the order of reading.
        (lambda path: path.write_text(bomb(), encoding="utf-8"),
         re.escape("kobu check: cannot load dialect {path}: ") +
         r"document_parts\[\d+\] \(P\w+\)\.meta_block\.optional_fields\[\d+\] \(f\d+\)\.references\[\d+\] "
         r"at line 10, column \d+: " +
         re.escape("the dialect expands to more than 250000 entries (each use of an alias counts as a copy)")),
    ],
    ids=["folder", "fifo", "device", "too-large", "alias-bomb"],
)
def test_a_dialect_that_cannot_be_read_is_refused_at_once(kobu, repo, tmp_path, make, message):
    path = tmp_path / "dialect.yaml"
    make(path)
    finished = kobu.run("check", "--dialect", path, repo.example)
    assert (finished.returncode, finished.stdout) == (2, "")
    assert re.fullmatch(message.replace(re.escape("{path}"), re.escape(str(path))) + "\n", finished.stderr), \
        finished.stderr


BROKEN = BROKEN_TEXT + "\n"
# What a document of that line alone gets.
BROKEN_MESSAGE = ("A line cannot start with an inline environment: '.b:' at the start of a line opens an outer "
                  'environment. Put a word before it, or write it in its verbose form ("text".b) '
                  "[line-starts-with-inline]")
# Folders of unrelated trees, every document with a syntax error, so that a
# document has diagnostics exactly when the check loaded it.
TREES = {
    "notes.kob": BROKEN,
    "book/Kobfile": "builder:\n  bibtex: refs.bib\n",
    "book/chapters/one.kob": BROKEN,
    "book/appendix/two.kob": BROKEN,
    "other/three.kob": BROKEN,
    "other/project/Kobfile": "",
    "other/project/four.kob": BROKEN,
}


@pytest.mark.parametrize(
    "arguments, loaded",
    [
        (["notes.kob"], ["notes.kob"]),
        (["book/chapters/one.kob"], ["book/chapters/one.kob", "book/appendix/two.kob"]),
        (["book/chapters"], ["book/chapters/one.kob", "book/appendix/two.kob"]),
        (["other/three.kob"], ["other/three.kob"]),
        (["other/project/four.kob", "other/three.kob"], ["other/three.kob", "other/project/four.kob"]),
        (["other", "other/project/four.kob"], ["other/three.kob", "other/project/four.kob"]),
    ],
    ids=["loose-file", "file-in-a-project", "folder-in-a-project", "file-beside-a-project",
         "project-and-loose-file", "folder-holding-a-project"],
)
def test_a_check_loads_the_projects_of_what_it_names(repo, workspace, monkeypatch, arguments, loaded):
    monkeypatch.syspath_prepend(str(repo.build / "python"))
    monkeypatch.syspath_prepend(str(repo.root / "python"))
    import kobuan
    from kobu import check

    trees = workspace(TREES)
    monkeypatch.chdir(trees.root)
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(repo.default_dialect))
    assert check.run(analyzer, [Path(argument) for argument in arguments], io.StringIO()) == 1
    found = [name for name in TREES if name.endswith(".kob") and
             analyzer.diagnose(kobuan.TextDocumentIdentifier(trees.uri(name)))]
    assert sorted(found) == sorted(loaded)


@pytest.mark.parametrize(
    "arguments, output",
    [
        (["book/chapters/one.kob"], ["book/chapters/one.kob:1:1: error: {BROKEN_MESSAGE}",
                                     "checked 1 document: 1 error in 1 document"]),
        (["book/appendix", "notes.kob", "book/appendix/two.kob"],
         ["book/appendix/two.kob:1:1: error: {BROKEN_MESSAGE}", "notes.kob:1:1: error: {BROKEN_MESSAGE}",
          "checked 2 documents: 2 errors in 2 documents"]),
    ],
    ids=["file", "folder-and-files"],
)
def test_only_the_documents_named_are_printed(kobu, workspace, arguments, output):
    trees = workspace(TREES)
    finished = kobu.run("check", *arguments, cwd=trees.root)
    output = [line.format(BROKEN_MESSAGE=BROKEN_MESSAGE) for line in output]
    assert (finished.returncode, finished.stdout.splitlines(), finished.stderr) == (1, output, "")


def test_what_the_load_skipped_is_shown_as_warnings(kobu, handbook):
    make_fifo(handbook / "chapters" / "pipe.kob")
    finished = kobu.run("check", "handbook", cwd=handbook.parent)
    assert (finished.returncode, finished.stdout) == (0, "checked 4 documents: no errors\n")
    pipe = (handbook / "chapters" / "pipe.kob").resolve()
    assert finished.stderr == f"kobu check: warning: skipped {pipe}: not a regular file\n"


@pytest.fixture
def faulty(workspace, tmp_path):
    """A project in which every check finds something, its dialect, and the
    findings in main.kob as (line, column, code, severity, message), 1-based."""
    project = workspace({"Kobfile": "", **FAULTY})
    dialect = tmp_path / "checks.yaml"
    dialect.write_text(DIALECT, encoding="utf-8")
    marks = project.marks["main.kob"]
    expected = []
    for code, severity, message in EXPECTED:
        (line, character), (end_line, end_character) = marks.range(code.replace("-", "_"))
        expected.append((line + 1, character + 1, end_line + 1, end_character + 1, code, severity, message))
    return project, dialect, expected


def test_each_check_is_printed_once_in_each_format(kobu, faulty):
    project, dialect, expected = faulty
    text = kobu.run("check", "--dialect", dialect, "main.kob", cwd=project.root)
    assert (text.returncode, text.stderr) == (1, "")
    errors = sum(severity == "error" for *_, severity, _ in expected)
    assert text.stdout.splitlines() == [
        f"main.kob:{line}:{column}: {severity}: {message} [{code}]"
        for line, column, _, _, code, severity, message in expected
    ] + [f"checked 1 document: {errors} errors in 1 document, {len(expected) - errors} warnings"]

    as_json = kobu.run("check", "--format", "json", "--dialect", dialect, "main.kob", cwd=project.root)
    assert as_json.returncode == 1
    assert [json.loads(line) for line in as_json.stdout.splitlines()] == [
        {"path": "main.kob", "line": line, "column": column, "endLine": end_line, "endColumn": end_column,
         "severity": severity, "code": code, "message": message}
        for line, column, end_line, end_column, code, severity, message in expected
    ]

    github = kobu.run("check", "--format", "github", "--dialect", dialect, "main.kob", cwd=project.root)
    assert github.returncode == 1
    assert github.stdout.splitlines() == [
        f"::{severity} file=main.kob,line={line},col={column},endLine={end_line},endColumn={end_column},"
        f"title=kobu {code}::{message}"
        for line, column, end_line, end_column, code, severity, message in expected
    ] + [text.stdout.splitlines()[-1]]


@pytest.mark.parametrize(
    "kobfile, strict, status",
    [
        ("checks: {unknown-field: warning}\n", False, 0),
        ("checks: {unknown-field: warning}\n", True, 1),
        ("checks: {unknown-field: error}\n", False, 1),
        ("checks: {unknown-field: off}\n", True, 0),
    ],
    ids=["warning", "warning-strict", "raised-to-error", "off-strict"],
)
def test_the_exit_status_follows_errors_and_with_strict_warnings(kobu, workspace, tmp_path, kobfile, strict, status):
    dialect = tmp_path / "checks.yaml"
    dialect.write_text(DIALECT, encoding="utf-8")
    project = workspace({"Kobfile": kobfile, "main.kob": ".Chapter One\n  lable: one\n\nText.\n"})
    finished = kobu.run("check", "--dialect", dialect, *(["--strict"] if strict else []), ".", cwd=project.root)
    assert (finished.returncode, finished.stderr) == (status, "")


def test_faults_of_the_kobfile_are_printed_once(kobu, workspace):
    project = workspace({"Kobfile": "checks:\n  [[unknown-feild]]: off\n", "a.kob": ".Chapter A\n\nText.\n",
                         "b.kob": ".Chapter B\n\nText.\n"})
    (line, column), _ = project.marks["Kobfile"].range()
    finished = kobu.run("check", ".", cwd=project.root)
    assert finished.returncode == 0
    [fault, summary] = finished.stdout.splitlines()
    assert fault.startswith(f"Kobfile:{line + 1}:{column + 1}: warning: unknown check 'unknown-feild': the checks are ")
    assert fault.endswith(" [check-setting]")
    assert summary == "checked 2 documents: no errors, 1 warning"
