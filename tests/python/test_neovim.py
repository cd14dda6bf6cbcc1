"""End to end from a real editor: headless Neovim attaches `kobu serve` to the
example project and prints what hover and definition answer, and, with the
README's set-up and the installed grammar and queries, highlights a
document."""

import json
import os
import shutil
import subprocess
from pathlib import Path

import yaml

from annotations import Annotations, utf16_length
from source_tree import ROOT
from lsp_session import uri_path
from documentation import readme_snippets

CONFIG = Path(__file__).with_name("neovim") / "config.lua"
HIGHLIGHTS = Path(__file__).with_name("neovim") / "highlights.lua"
CODELENS = Path(__file__).with_name("neovim") / "codelens.lua"
YAML_GRAMMAR = ROOT / "node_modules" / "@tree-sitter-grammars" / "tree-sitter-yaml"


def editor_environment(home: Path) -> dict[str, str]:
    return {**os.environ, **{f"XDG_{kind}_HOME": str(home / kind.lower()) for kind in ("CONFIG", "DATA", "STATE", "CACHE")}}


def run_neovim(script: Path, cwd: Path, env: dict[str, str]) -> list[dict]:
    finished = subprocess.run(
        ["nvim", "--headless", "-n", "-i", "NONE", "-u", str(script)],
        cwd=cwd, env=env, capture_output=True, text=True, timeout=120,
    )
    answers = [json.loads(line) for line in finished.stdout.splitlines() if line.startswith("{")]
    assert finished.returncode == 0, (answers, finished.stderr)
    return answers


def locate(text: str, snippet: str, offset: int) -> str:
    """The "line:character" position `offset` characters into `snippet`."""
    before = text[: text.index(snippet) + offset]
    line = before.count("\n")
    return f"{line}:{utf16_length(before[before.rfind(chr(10)) + 1:])}"


def test_neovim_gets_hover_and_definition(kobu, repo, tmp_path):
    handbook = tmp_path / "handbook"
    shutil.copytree(repo.example, handbook)
    intro = handbook / "chapters" / "intro.kob"
    text = intro.read_text(encoding="utf-8")
    env = {
        **editor_environment(tmp_path / "editor"),
        "KOBU_BIN": str(kobu.path),
        "KOBU_ROOT": str(handbook),
        "KOBU_DOCUMENT": str(intro),
        "KOBU_HOVER_AT": locate(text, ".Chapter", 3),
        "KOBU_DEFINITION_AT": locate(text, ".ref:ch-structure", 8),
    }
    hover, definition = run_neovim(CONFIG, handbook, env)

    chapter = next(p for p in yaml.safe_load(repo.default_dialect.read_text())["document_parts"] if p["name"] == "Chapter")
    assert hover["result"]["contents"] == {"kind": "markdown", "value": chapter["description"]}

    structure = handbook / "chapters" / "structure.kob"
    line = structure.read_text(encoding="utf-8").splitlines().index("  label: ch-structure")
    assert uri_path(definition["result"]["uri"]) == structure
    assert definition["result"]["range"] == {
        "start": {"line": line, "character": 9},
        "end": {"line": line, "character": 21},
    }


DOCUMENT = """\
.$type^Chapter $title^Getting started
  $key^label: ch-start

$comment^% A comment line.
Text with .emph:$italic^word and "the appendix"#$label^app-notation.

!code:
  language: python

  $raw^print("kept as written")
"""

# The capture that wins at each mark, and the highlight group it shows in.
SHOWN = {
    "type": ("type", "Type"),
    "title": ("markup.heading", "Title"),
    "key": ("property", "Identifier"),
    "comment": ("comment", "Comment"),
    "italic": ("markup.italic", "Special"),
    "label": ("label", "Statement"),
    "raw": ("markup.raw.block", "Special"),
}


def yaml_runtime(folder: Path) -> Path:
    """A runtime folder with the YAML grammar, as a writer's Neovim may have."""
    (folder / "parser").mkdir(parents=True)
    (folder / "queries" / "yaml").mkdir(parents=True)
    source = YAML_GRAMMAR / "src"
    subprocess.run(["cc", "-shared", "-fPIC", "-O0", "-I", str(source), str(source / "parser.c"),
                    str(source / "scanner.c"), "-o", str(folder / "parser" / "yaml.so")], check=True)
    shutil.copy(YAML_GRAMMAR / "queries" / "highlights.scm", folder / "queries" / "yaml")
    return folder


def test_neovim_highlights_with_the_readme_set_up(installed, tmp_path):
    setup = readme_snippets("Neovim 0.7 and later")["lua"]
    assert 'local prefix = "/usr/local"' in setup
    setup = setup.replace('"/usr/local"', json.dumps(str(installed.prefix)))
    script = tmp_path / "init.lua"
    script.write_text(f"vim.opt.runtimepath:append({json.dumps(str(yaml_runtime(tmp_path / 'yaml')))})\n{setup}")

    project = tmp_path / "project"
    project.mkdir()
    (project / "Kobfile").write_text("")
    marks = Annotations(DOCUMENT)
    document = project / "start.kob"
    document.write_text(marks.text, encoding="utf-8")
    env = {
        **editor_environment(tmp_path / "editor"),
        "PATH": f"{installed.kobu.parent}:{os.environ['PATH']}",
        "KOBU_SETUP": str(script),
        "KOBU_DOCUMENT": str(document),
        "KOBU_POSITIONS": ",".join(f"{name}={line}:{column}" for name in SHOWN for line, column in [marks.point(name)]),
    }
    for name in ("KOBU_BUILD_DIR", "PYTHONPATH"):
        env.pop(name, None)
    [answer] = run_neovim(HIGHLIGHTS, project, env)
    assert answer["filetype"] == "kobu"
    shown = {name: (found[-1]["capture"], found[-1]["group"]) if found else None
             for name, found in answer["captures"].items()}
    assert shown == SHOWN


def test_neovim_runs_a_code_lens_with_the_readme_handler_and_warns_without_it(kobu, tmp_path):
    setup = readme_snippets("Neovim 0.7 and later")["lua"]
    handler = setup[setup.index('vim.lsp.commands["kobu.showReferences"]'):]
    project = tmp_path / "project"
    project.mkdir()
    (project / "Kobfile").write_text("")
    document = project / "a.kob"
    document.write_text('.Section A\n  label: sec-a\n\nSee .ref:sec-a and "it"#sec-a.\n', encoding="utf-8")
    env = {
        **editor_environment(tmp_path / "editor"),
        "KOBU_BIN": str(kobu.path),
        "KOBU_ROOT": str(project),
        "KOBU_DOCUMENT": str(document),
        "KOBU_HANDLER": handler,
    }
    [answer] = run_neovim(CODELENS, project, env)
    assert answer["titles"] == ["2 references"]
    assert answer["notified"] == ["Language server does not support command `kobu.showReferences`. "
                                  "This command may require a client extension."]
    # Quickfix lines and columns count from 1.
    assert [(place["line"], place["column"]) for place in answer["places"]] == [(4, 10), (4, 25)]


WORKSPACE = Path(__file__).with_name("neovim") / "workspace.lua"

PROJECT = {
    "Kobfile": "",
    "main.kob": ".Section Main\n  label: main\n\nSee .ref:$ref^part-a and .ref:se$complete^ here.\n",
    "part.kob": ".Chapter Part\n  label: part-a\n\n\n.Section S\n  label: second\n\n\n.Section T\n  label: setup\n",
}


def test_neovim_completes_through_its_omnifunc_and_sees_a_change_on_disk(kobu, workspace, tmp_path):
    project = workspace(PROJECT)
    marks = project.marks["main.kob"]
    changed = "% moved down\n\n" + project.text("part.kob")
    env = {
        **editor_environment(tmp_path / "editor"),
        "KOBU_BIN": str(kobu.path),
        "KOBU_ROOT": str(project.root),
        "KOBU_DOCUMENT": str(project.path("main.kob")),
        "KOBU_COMPLETE_AT": "%d:%d" % marks.point("complete"),
        "KOBU_DEFINITION_AT": "%d:%d" % marks.point("ref"),
        "KOBU_CHANGED": str(project.path("part.kob")),
        "KOBU_CHANGED_TEXT": changed,
    }
    completion, definition = run_neovim(WORKSPACE, project.root, env)
    # Neovim keeps the items that start with what was typed.
    assert completion["words"] == ["second", "setup"]
    assert uri_path(definition["result"]["uri"]) == project.path("part.kob")
    assert definition["result"]["range"]["start"] == {"line": 3, "character": 9}
