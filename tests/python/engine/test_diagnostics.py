"""Diagnostics: syntax errors and missing tokens, in UTF-16 columns."""

import pytest

from corpus import cases
from support import kobuan, load_text, run_isolated, span

CLEAN_CASES = [c for name in ("document.txt", "blocks.txt", "inline.txt", "scanner.txt") for c in cases(name)]
ERROR_CASES = [c for c in cases("errors.txt") if "error" in c.attributes]


def diagnostics(tmp_path, test_dialect, text: str):
    """The diagnostics of one document written byte for byte."""
    analyzer, identifier = load_text(tmp_path / "workspace", test_dialect, text)
    return analyzer.diagnose(identifier)


def described(found):
    return [(d.message, span(d.range)) for d in found]


@pytest.mark.parametrize("case", CLEAN_CASES, ids=[c.name for c in CLEAN_CASES])
def test_the_grammars_valid_examples_give_no_diagnostics(tmp_path, test_dialect, case):
    assert described(diagnostics(tmp_path, test_dialect, case.input)) == []


@pytest.mark.parametrize("case", ERROR_CASES, ids=[c.name for c in ERROR_CASES])
def test_each_syntax_error_of_the_grammar_is_reported(tmp_path, test_dialect, case):
    found = diagnostics(tmp_path, test_dialect, case.input)
    assert found
    lines = case.input.split("\n")
    for d in found:
        assert d.message.startswith("Syntax error")
        assert (d.source, d.severity) == ("kobu", kobuan.DiagnosticSeverity.Error)
        assert 0 <= d.range.start.line <= d.range.end.line < len(lines)


def test_errors_come_before_missing_tokens(load):
    loaded = load({"a.kob": ".S A\n\nx .ab:$missing[[ ]]y\nz $error[[.b:x]] w\n"})
    marks = loaded.workspace.marks["a.kob"]
    assert described(loaded.analyzer.diagnose(loaded.doc("a.kob"))) == [
        ("Syntax error", marks.range("error")),
        ("Syntax error: MISSING short_inner_environment_body", marks.range("missing")),
    ]


# Astral characters count two UTF-16 units, other letters one, whatever
# their length in bytes; CR LF line ends change no column.
@pytest.mark.parametrize("newline", ["\n", "\r\n"], ids=["lf", "crlf"])
@pytest.mark.parametrize(
    "text, message",
    [
        # An unparseable short inner environment (a one-letter type).
        (".S A\n\nGrüße 😀 [[.b:x]] y\n", "Syntax error"),
        # An unclosed quote: the error runs to the next line and is cut to
        # the character where it starts.
        (".S A\n\n😀 [[\"]]x\n", "Syntax error"),
        # A short inner environment without a body: the missing token
        # covers the character where the body should be.
        (".S A\n\nx 😀 .ab:[[ ]]y\n", "Syntax error: MISSING short_inner_environment_body"),
    ],
    ids=["error", "multi-line-error", "missing"],
)
def test_ranges_are_in_utf16_characters(load, text, message, newline):
    loaded = load({"a.kob": text.replace("\n", newline)})
    expected = loaded.workspace.marks["a.kob"].range()
    assert described(loaded.analyzer.diagnose(loaded.doc("a.kob"))) == [(message, expected)]


@pytest.mark.parametrize(
    "text, message",
    [
        (".S A\n\nü .ab:^\nx\n", "Syntax error: MISSING short_inner_environment_body"),
        (".S A\n\nx 😀 $ab c^", "Syntax error: MISSING $"),
    ],
    ids=["body-at-line-end", "dollar-at-end-of-text"],
)
def test_a_missing_token_at_the_end_of_a_line_covers_one_character_past_it(load, text, message):
    loaded = load({"a.kob": text})
    line, character = loaded.position("a.kob").line, loaded.position("a.kob").character
    assert described(loaded.analyzer.diagnose(loaded.doc("a.kob"))) == [
        (message, ((line, character), (line, character + 1)))]


def test_diagnostics_follow_the_edited_text(load):
    loaded = load({"a.kob": ".S A\n\nclean\n"})
    assert loaded.analyzer.diagnose(loaded.doc("a.kob")) == []
    loaded.analyzer.document_did_change(loaded.doc("a.kob"), ".S A\n\n😀 .b:x\n")
    assert described(loaded.analyzer.diagnose(loaded.doc("a.kob"))) == [("Syntax error", ((2, 3), (2, 7)))]
    loaded.analyzer.document_did_change(loaded.doc("a.kob"), ".S A\n\nclean again\n")
    assert loaded.analyzer.diagnose(loaded.doc("a.kob")) == []


@pytest.mark.parametrize("broken", [False, True], ids=["clean", "broken"])
def test_a_deeply_nested_document_does_not_exhaust_the_stack(tmp_path, test_dialect, broken):
    # Verbose inner environments nested a thousand deep make a tree some
    # three thousand nodes deep; the requests then run on a thread with a
    # small stack, which a walk as deep as the tree would overflow.
    depth = 1000
    closing = depth - 1 if broken else depth
    root = tmp_path / "workspace"
    root.mkdir()
    path = root / "deep.kob"
    path.write_text(".S A\n\n" + '"' * depth + "x" + '".ab' * closing + "\n", encoding="utf-8")
    finished = run_isolated(f"""
        import threading
        import kobuan
        analyzer = kobuan.KobuAnalyzer()
        analyzer.set_dialect({str(test_dialect)!r})
        analyzer.load_workspace({root.as_uri()!r})
        document = kobuan.TextDocumentIdentifier({path.as_uri()!r})
        results = {{}}
        def requests():
            results["diagnostics"] = [d.message for d in analyzer.diagnose(document)]
            results["folds"] = len(analyzer.folding_ranges(document))
        threading.stack_size(256 * 1024)
        worker = threading.Thread(target=requests)
        worker.start()
        worker.join()
        print(bool(results["diagnostics"]), results["folds"])
    """)
    assert finished.returncode == 0, finished.stderr
    reported, folds = finished.stdout.split()
    assert reported == str(broken)
    assert int(folds) >= 1


@pytest.mark.parametrize("text", [".Section A\r  label: a\r\rText .b:x here.\r", "x\r"], ids=["document", "one-line"])
def test_lines_ended_by_cr_alone_are_reported_once_as_such(tmp_path, test_dialect, text):
    assert described(diagnostics(tmp_path, test_dialect, text)) == [
        ("Line ends are CR only: Kobu reads lines ended by LF or CR LF", ((0, 0), (0, 0)))]


def diagnostics_of_bytes(tmp_path, test_dialect, data: bytes):
    root = tmp_path / "workspace"
    root.mkdir()
    (root / "doc.kob").write_bytes(data)
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(test_dialect))
    analyzer.load_workspace(root.as_uri())
    return analyzer.diagnose(kobuan.TextDocumentIdentifier((root / "doc.kob").as_uri()))


def utf16_units(text: str) -> int:
    return len(text.encode("utf-16-le")) // 2


# Bad bytes read as Python's decoder reads them, one replacement character
# for each bad byte or cut sequence, so that no later column moves; the first
# is reported once, and the syntax errors after it still are.
@pytest.mark.parametrize(
    "bad",
    [b"\x80", b"\xe2\x82", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf0\x9f\x98", b"\xff\xfe", b"\xe2\x82\xc3"],
    ids=["stray-continuation", "cut-sequence", "overlong", "surrogate", "cut-astral", "bad-leads", "cut-then-cut"],
)
def test_invalid_utf8_is_reported_once_and_moves_no_later_column(tmp_path, test_dialect, bad, capfd):
    line = b"Gr\xc3\xbc\xc3\x9fe \xf0\x9f\x98\x80 " + bad + b" x " + bad + b"(\xc3\xa9) .b:x end"
    found = diagnostics_of_bytes(tmp_path, test_dialect, b".S A\n\nok\n" + line + b"\n")
    decoded = line.decode("utf-8", "replace")
    first = utf16_units(decoded[: decoded.index("\ufffd")])
    error = utf16_units(decoded[: decoded.index(".b:x")])
    assert described(found) == [
        (f"Invalid UTF-8 (byte 0x{bad[0]:02X}): Kobu documents are UTF-8 text", ((3, first), (3, first + 1))),
        ("Syntax error", ((3, error), (3, error + 4))),
    ]
    assert capfd.readouterr().err == ""


NOT_TEXT = ("Not a text document: the file holds binary data", ((0, 0), (0, 0)))


@pytest.mark.parametrize(
    "data, first",
    [
        (b".S A\n\nText\x00with a NUL byte.\n", NOT_TEXT),
        (bytes(range(1, 256)) * 40, NOT_TEXT),
        # Text in another encoding is still text, reported where it turns bad.
        (".S Résumé\n\nLe texte est écrit en Latin-1.\n".encode("latin-1"),
         ("Invalid UTF-8 (byte 0xE9): Kobu documents are UTF-8 text", ((0, 4), (0, 5)))),
    ],
    ids=["nul", "binary", "latin-1"],
)
def test_a_binary_file_is_reported_once_as_not_a_text_document(tmp_path, test_dialect, data, first):
    found = described(diagnostics_of_bytes(tmp_path, test_dialect, data))
    assert found[0] == first
    if first == NOT_TEXT:
        assert len(found) == 1
