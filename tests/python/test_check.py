"""`kobu check` and the command line's handling of bad usage."""

import shutil

import pytest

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
"""


@pytest.mark.parametrize(
    "dialect, message",
    [
        ("name: [unclosed\n", "yaml-cpp: error at line"),
        (REQUIRED.replace("name: broken\n", "") + "shorthands: {}\n",
         "Template YAML node is missing one or more required fields."),
        (REQUIRED, "shorthands"),
        (REQUIRED + "document_parts:\n  - name: Section\nshorthands: {}\n",
         "DocumentPart YAML node is missing 'name' or 'description'"),
    ],
    ids=["not-yaml", "missing-name", "missing-shorthands", "part-without-description"],
)
def test_a_malformed_dialect_is_refused_with_its_message(kobu, repo, tmp_path, dialect, message):
    path = tmp_path / "dialect.yaml"
    path.write_text(dialect, encoding="utf-8")
    finished = kobu.run("check", "--dialect", path, repo.example)
    assert finished.returncode == 2
    assert f"kobu check: cannot load dialect {path}: " in finished.stderr
    assert message in finished.stderr
    assert "Traceback" not in finished.stderr
    assert finished.stdout == ""
