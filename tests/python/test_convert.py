"""The server's own writing of what it publishes most often, beside
lsprotocol's: a diagnostic written directly is the one that lsprotocol's
object, written by cattrs, would be."""

import os
import sys
from pathlib import Path

import pytest
from lsprotocol.converters import get_converter

from source_tree import ROOT

# The conftest has set KOBU_BUILD_DIR to the build folder.
sys.path.insert(0, str(Path(os.environ["KOBU_BUILD_DIR"]) / "python"))
sys.path.insert(0, str(ROOT / "python"))

import kobuan  # noqa: E402

from kobu import convert  # noqa: E402


def diagnostic(message: str, source: str, severity, code: str = "") -> "kobuan.Diagnostic":
    place = kobuan.Range(kobuan.Position(3, 7), kobuan.Position(4, 0))
    value = kobuan.Diagnostic(place, message, source, severity)
    value.code = code
    return value


@pytest.mark.parametrize("value", [
    diagnostic("Syntax error", "kobu", kobuan.DiagnosticSeverity.Error),
    diagnostic("No document declares the label 'été'", "kobu", kobuan.DiagnosticSeverity.Warning, "broken-reference"),
    diagnostic("a \"quoted\" \\ word", "", kobuan.DiagnosticSeverity.Information, "x"),
    diagnostic("", "kobu", kobuan.DiagnosticSeverity.Hint),
])
def test_a_diagnostic_written_directly_is_the_one_lsprotocol_writes(value):
    assert convert.to_diagnostic_json(value) == get_converter().unstructure(convert.to_diagnostic(value))
