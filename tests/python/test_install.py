"""Kobu as a writer installs it: `cmake --install` into a fresh prefix and,
where the environment names them, the Debian package unpacked into a fresh
folder (KOBU_DEB: the .deb) and the package as apt installed it
(KOBU_INSTALLED_PREFIX: /usr). The command runs from another folder, with
none of the variables that a source tree needs."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest
import yaml

from source_tree import ROOT, Installation
from lsp_session import asynchronous, serve

VERSION = re.search(r'^__version__ = "(.+)"$', (ROOT / "python" / "kobu" / "__init__.py").read_text(), re.M).group(1)

SOURCES = ["prefix"] + ["deb"] * bool(os.environ.get("KOBU_DEB")) + ["apt"] * bool(os.environ.get("KOBU_INSTALLED_PREFIX"))


@pytest.fixture(scope="session", params=SOURCES)
def installation(request, tmp_path_factory) -> Installation:
    if request.param == "prefix":
        return request.getfixturevalue("installed")
    if request.param == "deb":
        folder = tmp_path_factory.mktemp("deb")
        subprocess.run(["dpkg-deb", "-x", os.environ["KOBU_DEB"], str(folder)], check=True)
        return Installation(folder / "usr")
    return Installation(Path(os.environ["KOBU_INSTALLED_PREFIX"]))


@pytest.fixture(autouse=True)
def no_source_tree(monkeypatch):
    for name in ("KOBU_BUILD_DIR", "PYTHONPATH"):
        monkeypatch.delenv(name, raising=False)


@pytest.fixture
def handbook(tmp_path):
    copy = tmp_path / "handbook"
    shutil.copytree(ROOT / "examples" / "handbook", copy)
    (tmp_path / "elsewhere").mkdir()
    return copy


def run(installation: Installation, *args, cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run([str(installation.kobu), *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=60)


def test_version(installation, tmp_path):
    finished = run(installation, "--version", cwd=tmp_path)
    assert (finished.returncode, finished.stdout) == (0, f"kobu {VERSION}\n")


@pytest.mark.parametrize("relative", [True, False], ids=["relative", "absolute"])
def test_check_from_another_folder(installation, handbook, relative):
    path = Path("../handbook") if relative else handbook
    finished = run(installation, "check", path, cwd=handbook.parent / "elsewhere")
    assert (finished.returncode, finished.stdout, finished.stderr) == (0, "checked 4 documents: no errors\n", "")


@asynchronous
async def test_serve_answers_with_the_default_dialect(installation, handbook):
    intro = handbook / "chapters" / "intro.kob"
    async with serve(installation.kobu, handbook) as session:
        assert await session.open(intro.as_uri(), intro.read_text(encoding="utf-8")) == []
        hover = await session.hover(intro.as_uri(), (0, 3))
    dialect = yaml.safe_load((ROOT / "dialects" / "default.yaml").read_text(encoding="utf-8"))
    chapter = next(part for part in dialect["document_parts"] if part["name"] == "Chapter")
    assert hover.contents.value == chapter["description"]


def test_editor_runtime_and_dialect_are_in_place(installation):
    installed = {
        "dialect": installation.prefix / "share" / "kobu" / "dialects" / "default.yaml",
        **{query.name: installation.runtime / "queries" / "kobu" / query.name
           for query in (ROOT / "grammar" / "queries").glob("*.scm")},
    }
    sources = {"dialect": ROOT / "dialects" / "default.yaml",
               **{query.name: query for query in (ROOT / "grammar" / "queries").glob("*.scm")}}
    assert {name: path.read_bytes() for name, path in installed.items()} == \
        {name: path.read_bytes() for name, path in sources.items()}
    assert (installation.runtime / "parser" / "kobu.so").is_file()
