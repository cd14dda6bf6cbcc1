"""`kobu check`: the diagnostics of Kobu documents, printed as compilers print them."""

import bisect
import itertools
import json
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, TextIO

from pygls.uris import to_fs_path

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


FORMATS = ("text", "json", "github")


@dataclass
class _Finding:
    """One diagnostic where a writer reads it: 1-based line and character
    columns."""

    shown_as: str
    line: int
    column: int
    end_line: int
    end_column: int
    severity: str
    code: str
    message: str


def run(analyzer, paths: list[Path], out: TextIO, err: TextIO = sys.stderr, output_format: str = "text",
        strict: bool = False) -> int:
    """Prints every diagnostic and, in text and GitHub formats, a summary;
    returns 1 when any is an error (or, when strict, a warning). What a load
    skipped (unreadable folders, files too large) goes to `err` as warnings."""
    checking = _plan(paths)
    for root in checking.roots:
        analyzer.load_workspace(root.as_uri())
        for warning in analyzer.load_warnings():
            err.write(f"kobu check: warning: {warning}\n")
    printer = _PRINTERS[output_format](out)
    if not checking.loose:
        return _report(analyzer, checking.documents, printer, strict)
    with tempfile.TemporaryDirectory(prefix="kobu-check-") as empty:
        # Only a loaded workspace places documents: an empty one takes the
        # documents outside every project without walking anything.
        analyzer.load_workspace(Path(empty).as_uri())
        return _report(analyzer, checking.documents, printer, strict)


def _report(analyzer, documents: list[_Document], printer, strict: bool) -> int:
    errors = warnings = 0
    documents_with_errors = 0
    kobfiles: set[str] = set()
    for document in documents:
        identifier = convert.document(document.path.as_uri())
        analyzer.open_document(identifier)
        diagnostics = list(analyzer.explain_syntax(identifier)) + list(analyzer.check(identifier))
        kobfile, faults = analyzer.check_settings(identifier)
        # A closed document drops its syntax tree: a check of thousands of
        # documents keeps one at a time.
        analyzer.close_document(identifier)
        found = _findings(document.path, document.shown_as, diagnostics)
        if kobfile and kobfile not in kobfiles:
            # Each project's settings once, before the first of its documents.
            kobfiles.add(kobfile)
            found = _findings(Path(to_fs_path(kobfile)), _shown(Path(to_fs_path(kobfile))), faults) + found
        for finding in found:
            printer.print(finding)
        document_errors = sum(finding.severity == "error" for finding in found if finding.shown_as == document.shown_as)
        errors += sum(finding.severity == "error" for finding in found)
        warnings += sum(finding.severity == "warning" for finding in found)
        documents_with_errors += document_errors > 0
    printer.summary(_summary(len(documents), errors, documents_with_errors, warnings))
    return 1 if errors or (strict and warnings) else 0


def _findings(path: Path, shown_as: str, diagnostics) -> list[_Finding]:
    diagnostics = sorted(diagnostics, key=lambda d: (d.range.start.line, d.range.start.character))
    lines = _read_lines(path) if diagnostics else []

    unit_starts: dict[int, Optional[list[int]]] = {}

    def column(line: int, character: int) -> int:
        # Each line is walked once, however many findings it holds.
        if line not in unit_starts:
            unit_starts[line] = _unit_starts(lines[line] if line < len(lines) else "")
        return _code_points(unit_starts[line], character) + 1

    return [
        _Finding(shown_as, d.range.start.line + 1, column(d.range.start.line, d.range.start.character),
                 d.range.end.line + 1, column(d.range.end.line, d.range.end.character),
                 d.severity.name.lower(), d.code, d.message)
        for d in diagnostics
    ]


def _shown(path: Path) -> str:
    """A path relative to the working folder when it lies below it."""
    try:
        return str(path.relative_to(Path.cwd()))
    except ValueError:
        return str(path)


class _Text:
    """As compilers print: path:line:column: severity: message [code]."""

    def __init__(self, out: TextIO):
        self.out = out

    def print(self, finding: _Finding) -> None:
        code = f" [{finding.code}]" if finding.code else ""
        self.out.write(f"{finding.shown_as}:{finding.line}:{finding.column}: {finding.severity}: "
                       f"{finding.message}{code}\n")

    def summary(self, text: str) -> None:
        self.out.write(text + "\n")


class _Json(_Text):
    """One JSON object a line, nothing else."""

    def print(self, finding: _Finding) -> None:
        self.out.write(json.dumps({
            "path": finding.shown_as, "line": finding.line, "column": finding.column, "endLine": finding.end_line,
            "endColumn": finding.end_column, "severity": finding.severity, "code": finding.code or None,
            "message": finding.message,
        }, ensure_ascii=False) + "\n")

    def summary(self, text: str) -> None:
        pass


class _GitHub(_Text):
    """Workflow commands that annotate the files of a pull request."""

    _COMMANDS = {"error": "error", "warning": "warning"}

    def print(self, finding: _Finding) -> None:
        command = self._COMMANDS.get(finding.severity, "notice")
        title = f"kobu {finding.code}" if finding.code else "kobu"
        properties = {"file": finding.shown_as, "line": finding.line, "col": finding.column,
                      "endLine": finding.end_line, "endColumn": finding.end_column, "title": title}
        listed = ",".join(f"{key}={_escape(str(value), True)}" for key, value in properties.items())
        self.out.write(f"::{command} {listed}::{_escape(finding.message, False)}\n")


def _escape(text: str, property_value: bool) -> str:
    text = text.replace("%", "%25").replace("\r", "%0D").replace("\n", "%0A")
    return text.replace(":", "%3A").replace(",", "%2C") if property_value else text


_PRINTERS = {"text": _Text, "json": _Json, "github": _GitHub}


def _read_lines(path: Path) -> list[str]:
    return path.read_bytes().decode("utf-8", errors="replace").split("\n")


def _unit_starts(line: str) -> Optional[list[int]]:
    """Where each character of the line starts, in UTF-16 units, and then
    where the line ends; None when every character is one unit."""
    if all(ord(character) <= 0xFFFF for character in line):
        return None
    return list(itertools.accumulate((2 if ord(character) > 0xFFFF else 1 for character in line), initial=0))


def _code_points(unit_starts: Optional[list[int]], utf16_units: int) -> int:
    """The column a writer counts: characters, where the protocol counts an
    astral character as two units; past the end of the line, one a unit."""
    if unit_starts is None:
        return utf16_units
    length, end = len(unit_starts) - 1, unit_starts[-1]
    index = bisect.bisect_left(unit_starts, utf16_units)
    return index if index < length else length + max(0, utf16_units - end)


def _plural(count: int, word: str) -> str:
    return f"{count} {word}" + ("" if count == 1 else "s")


def _summary(documents: int, errors: int, documents_with_errors: int, warnings: int) -> str:
    checked = f"checked {_plural(documents, 'document')}"
    found = f"{_plural(errors, 'error')} in {_plural(documents_with_errors, 'document')}" if errors else "no errors"
    return f"{checked}: {found}" + (f", {_plural(warnings, 'warning')}" if warnings else "")
