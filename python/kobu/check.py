"""`kobu check`: the diagnostics of Kobu documents, printed as compilers print them."""

import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, TextIO

import kobuan

from kobu import convert


@dataclass
class _Document:
    path: Path
    shown_as: str


@dataclass
class _Plan:
    """What a check loads and what it prints."""

    roots: list[Path]  # workspace roots: projects, and folders outside any project
    loose: bool  # some documents belong to no root and are loaded alone
    documents: list[_Document]


def _project_of(path: Path) -> Optional[Path]:
    """The project folder that holds `path` (a resolved folder): the nearest
    folder with a Kobfile, from `path` upward."""
    for folder in (path, *path.parents):
        if (folder / "Kobfile").is_file():
            return folder
    return None


def _plan(paths: list[Path]) -> _Plan:
    """Loads the project of each named folder or file (or, outside any
    project, the folder itself, or the file alone) and prints the documents
    named, each once, as the user named them."""
    roots: dict[Path, None] = {}
    documents: dict[Path, _Document] = {}
    for given in paths:
        resolved = given.resolve()
        if given.is_dir():
            roots.setdefault(_project_of(resolved) or resolved)
            found = sorted(p for p in given.rglob("*.kob") if p.is_file())
            for path in found:
                documents.setdefault(path.resolve(), _Document(path.resolve(), str(path)))
        else:
            project = _project_of(resolved.parent)
            if project is not None:
                roots.setdefault(project)
            documents.setdefault(resolved, _Document(resolved, str(given)))
    # Loading a folder loads everything below it once.
    outermost = [root for root in roots if not any(other != root and other in root.parents for other in roots)]
    loose = any(not any(root in d.path.parents for root in outermost) for d in documents.values())
    return _Plan(outermost, loose, list(documents.values()))


def run(analyzer, paths: list[Path], out: TextIO, err: TextIO = sys.stderr) -> int:
    """Prints every diagnostic and a summary; returns 1 when any is an error.
    What a load skipped (unreadable folders, files too large) goes to `err`
    as warnings."""
    checking = _plan(paths)
    for root in checking.roots:
        analyzer.load_workspace(root.as_uri())
        for warning in analyzer.load_warnings():
            err.write(f"kobu check: warning: {warning}\n")
    if not checking.loose:
        return _report(analyzer, checking.documents, out)
    with tempfile.TemporaryDirectory(prefix="kobu-check-") as empty:
        # Only a loaded workspace places documents: an empty one takes the
        # documents outside every project without walking anything.
        analyzer.load_workspace(Path(empty).as_uri())
        return _report(analyzer, checking.documents, out)


def _report(analyzer, documents: list[_Document], out: TextIO) -> int:
    errors = 0
    documents_with_errors = 0
    for document in documents:
        identifier = convert.document(document.path.as_uri())
        analyzer.open_document(identifier)
        diagnostics = sorted(
            analyzer.diagnose(identifier), key=lambda d: (d.range.start.line, d.range.start.character)
        )
        # A closed document drops its syntax tree: a check of thousands of
        # documents keeps one at a time.
        analyzer.close_document(identifier)
        lines = _read_lines(document.path) if diagnostics else []
        found_error = False
        for diagnostic in diagnostics:
            line = diagnostic.range.start.line
            text = lines[line] if line < len(lines) else ""
            column = _code_points(text, diagnostic.range.start.character) + 1
            severity = diagnostic.severity.name.lower()
            out.write(f"{document.shown_as}:{line + 1}:{column}: {severity}: {diagnostic.message}\n")
            if diagnostic.severity == kobuan.DiagnosticSeverity.Error:
                errors += 1
                found_error = True
        documents_with_errors += found_error
    out.write(_summary(len(documents), errors, documents_with_errors) + "\n")
    return 1 if errors else 0


def _read_lines(path: Path) -> list[str]:
    return path.read_bytes().decode("utf-8", errors="replace").split("\n")


def _code_points(line: str, utf16_units: int) -> int:
    """The column a writer counts: characters, where the protocol counts an
    astral character as two units."""
    units = 0
    for index, character in enumerate(line):
        if units >= utf16_units:
            return index
        units += 2 if ord(character) > 0xFFFF else 1
    return len(line) + max(0, utf16_units - units)


def _plural(count: int, word: str) -> str:
    return f"{count} {word}" + ("" if count == 1 else "s")


def _summary(documents: int, errors: int, documents_with_errors: int) -> str:
    checked = f"checked {_plural(documents, 'document')}"
    if not errors:
        return f"{checked}: no errors"
    return f"{checked}: {_plural(errors, 'error')} in {_plural(documents_with_errors, 'document')}"
