"""Fixtures shared by the Python tests: the repository's paths, the `kobu`
command once the engine is built, and small workspaces written from
annotated texts."""

import os
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

import pytest

from annotations import Annotations
from source_tree import ROOT, Installation

BUILD = Path(os.environ.get("KOBU_BUILD_DIR", ROOT / "build")).resolve()
# Every `kobu` the tests start finds the engine there, whatever its folder.
os.environ["KOBU_BUILD_DIR"] = str(BUILD)


@dataclass(frozen=True)
class Repository:
    root: Path = ROOT
    kobu: Path = ROOT / "bin" / "kobu"
    default_dialect: Path = ROOT / "dialects" / "default.yaml"
    example: Path = ROOT / "examples" / "handbook"
    build: Path = BUILD


@pytest.fixture(scope="session")
def repo() -> Repository:
    return Repository()


@dataclass(frozen=True)
class KobuCommand:
    path: Path

    def run(self, *args, cwd: Path = ROOT) -> subprocess.CompletedProcess:
        return subprocess.run([str(self.path), *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=60)


@pytest.fixture(scope="session")
def kobu_cli(repo) -> KobuCommand:
    """The `kobu` command, for what it does before it needs the engine."""
    return KobuCommand(repo.kobu)


@pytest.fixture(scope="session")
def kobu(repo) -> KobuCommand:
    """The `kobu` command with the engine behind it."""
    if not any((repo.build / "python").glob("kobuan.*.so")):
        pytest.fail(f"the engine module kobuan is not built in {repo.build}: run scripts/build")
    return KobuCommand(repo.kobu)


@pytest.fixture(scope="session")
def installed(kobu, repo, tmp_path_factory) -> Installation:
    """The build, installed by `cmake --install` into a fresh prefix."""
    prefix = tmp_path_factory.mktemp("prefix")
    finished = subprocess.run(
        ["cmake", "--install", str(repo.build), "--prefix", str(prefix)], capture_output=True, text=True, timeout=120
    )
    assert finished.returncode == 0, finished.stderr
    return Installation(prefix)


@dataclass
class Workspace:
    root: Path
    marks: dict[str, Annotations] = field(default_factory=dict)

    def path(self, relative: str) -> Path:
        return self.root / relative

    def uri(self, relative: str) -> str:
        return self.path(relative).resolve().as_uri()

    def text(self, relative: str) -> str:
        return self.marks[relative].text


@pytest.fixture
def workspace(tmp_path):
    """Writes files from annotated texts (relative path -> text) into a
    fresh folder; their marks stay available by relative path."""

    def write(files: dict[str, str]) -> Workspace:
        created = Workspace(tmp_path / "workspace")
        for relative, annotated in files.items():
            marks = Annotations(annotated)
            path = created.path(relative)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(marks.text.encode("utf-8"))
            created.marks[relative] = marks
        return created

    return write
