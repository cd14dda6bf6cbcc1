"""End to end from a real editor: headless Neovim attaches `kobu serve` to the
example project and prints what hover and definition answer."""

import json
import os
import shutil
import subprocess
from pathlib import Path

import yaml

from annotations import utf16_length
from lsp_session import uri_path

CONFIG = Path(__file__).with_name("neovim") / "config.lua"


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
    editor_home = tmp_path / "editor"
    env = {
        **os.environ,
        **{f"XDG_{kind}_HOME": str(editor_home / kind.lower()) for kind in ("CONFIG", "DATA", "STATE", "CACHE")},
        "KOBU_BIN": str(kobu.path),
        "KOBU_ROOT": str(handbook),
        "KOBU_DOCUMENT": str(intro),
        "KOBU_HOVER_AT": locate(text, ".Chapter", 3),
        "KOBU_DEFINITION_AT": locate(text, ".ref:ch-structure", 8),
    }
    finished = subprocess.run(
        ["nvim", "--headless", "-n", "-i", "NONE", "-u", str(CONFIG)],
        cwd=handbook, env=env, capture_output=True, text=True, timeout=120,
    )
    answers = [json.loads(line) for line in finished.stdout.splitlines() if line.startswith("{")]
    assert finished.returncode == 0, (answers, finished.stderr)
    hover, definition = answers

    chapter = next(p for p in yaml.safe_load(repo.default_dialect.read_text())["document_parts"] if p["name"] == "Chapter")
    assert hover["result"]["contents"] == {"kind": "markdown", "value": chapter["description"]}

    structure = handbook / "chapters" / "structure.kob"
    line = structure.read_text(encoding="utf-8").splitlines().index("  label: ch-structure")
    assert uri_path(definition["result"]["uri"]) == structure
    assert definition["result"]["range"] == {
        "start": {"line": line, "character": 9},
        "end": {"line": line, "character": 21},
    }
