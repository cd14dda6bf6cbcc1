"""The server's own writing of what it sends most often, beside lsprotocol's:
a diagnostic, and a result of semantic tokens, written directly are what
lsprotocol's objects, written by cattrs and json, would be."""

import enum
import json
import os
import sys
from pathlib import Path

import pytest
from lsprotocol import types
from lsprotocol.converters import get_converter

from source_tree import ROOT

# The conftest has set KOBU_BUILD_DIR to the build folder.
sys.path.insert(0, str(Path(os.environ["KOBU_BUILD_DIR"]) / "python"))
sys.path.insert(0, str(ROOT / "python"))

import kobuan  # noqa: E402

from kobu import convert  # noqa: E402
from kobu.protocol import KobuProtocol  # noqa: E402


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


class Kind(enum.IntEnum):
    KEYWORD = 4


@pytest.mark.parametrize("result", [
    types.SemanticTokens(data=[0, 3, 5, 1, 0] * 1000, result_id="17"),
    types.SemanticTokens(data=[]),
    types.SemanticTokens(data=[2**40, 0]),
    # Numbers that Python does not print as JSON take lsprotocol's way.
    types.SemanticTokens(data=[1, True, Kind.KEYWORD], result_id="x"),
    types.SemanticTokens(data=(1, 2)),
    types.Hover(contents="x"),
    None,
])
def test_a_result_written_directly_is_the_one_lsprotocol_writes(result):
    class Writer:
        _converter = get_converter()

    written = KobuProtocol._result_body(Writer(), 9, result)
    expected = {"jsonrpc": "2.0", "id": 9, "result": get_converter().unstructure(result)}
    assert json.loads(written) == expected
