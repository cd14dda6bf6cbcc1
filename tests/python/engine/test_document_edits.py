"""Edits applied in place (document_did_edit): after every edit of random
sequences, each answer of the engine equals that of a fresh analyzer that
loads the same text from disk."""

import random
from pathlib import Path

import pytest

from annotations import utf16_length
from support import kobuan

# A document of every construct the engine reads, and a second one that
# declares and uses the same labels, so that answers cross documents.
EDITED = """\
.include other.kob

.Chapter R\u00e9sum\u00e9
% a comment between the heading and its meta block
  label: ch-a
  see: fig
% and one between meta lines
  caption: intro

Text with .ref:ch-a and "the figure"#fig, "it"@intro and $x^2$ here.\r
Second line .emph:w with \U0001F600 and \u65e5.\r


.Theorem:
  label: thm

  A body .eqref:thm and "open quote.

  .note:
    Inside .ref:fig.


!code:
  raw .ref:fig
"""

OTHER = """\
.Section Other
  label: fig

See .ref:ch-a, .figref:thm and "x"#intro.
"""

INSERTIONS = ["x", " ", "\n", "\n\n", "\r\n", "  ", '"', '"q"#', "@", ".", ":", "$", "\u00e9", "\U0001F600",
              "% note\n", "%", "\n  label: x", "  see: fig\n", "label: intro", ".ref:ch-a", ".emph:w ",
              "\n\n.Section New\n  label: new\n\n", ".Theorem:\n  label: thm\n\n  Body.\n", "!code:\n  raw\n",
              '"open', "\t", "-", '"it"@fig', "Sec", "\n   "]


TOKEN_TYPES = ["keyword", "string", "type", "namespace", "macro", "variable", "number", "property", "enum",
               "comment", "modifier", "operator"]


def position_of(text: str, index: int) -> kobuan.Position:
    line = text.count("\n", 0, index)
    start = text.rfind("\n", 0, index) + 1
    return kobuan.Position(line, utf16_length(text[start:index]))


def boundary(text: str, index: int) -> int:
    """The nearest index at or after the given one where an editor's position
    can stand: not between CR and LF."""
    index = min(index, len(text))
    while 0 < index < len(text) and text[index - 1] == "\r" and text[index] == "\n":
        index += 1
    return index


# Whole lines that replace others: parts, meta blocks and includes.
WHOLE_LINES = [".Section Moved\n  label: moved\n\nText .ref:ch-a.\n\n", ".include other.kob\n",
               "\n.include missing.kob\n\n", "  label: again\n  see: fig\n", "\n\n",
               ".Chapter Two\n\n.Section Inside\n  label: inside\n\nBody .ref:inside.\n\n\n"]


def line_start(text: str, index: int) -> int:
    return text.rfind("\n", 0, index) + 1


def lines_after(text: str, start: int, count: int) -> int:
    end = start
    for _ in range(count):
        if end >= len(text):
            break
        found = text.find("\n", end)
        end = len(text) if found < 0 else found + 1
    return end


def random_edit(rng: random.Random, text: str) -> tuple[kobuan.TextEdit, str]:
    start = boundary(text, rng.randrange(len(text) + 1))
    end = start
    if rng.random() < 0.45:
        end = boundary(text, start + rng.randrange(4 if rng.random() < 0.8 else 40))
    inserted = "" if end > start and rng.random() < 0.35 else rng.choice(INSERTIONS)
    if rng.random() < 0.12:
        # Whole lines deleted, replaced or copied from elsewhere: edits
        # across the boundaries of parts.
        start = line_start(text, start)
        end = lines_after(text, start, rng.randrange(1, 13))
        choice = rng.random()
        if choice < 0.5:
            inserted = ""
        elif choice < 0.75:
            inserted = rng.choice(WHOLE_LINES)
        else:
            copied = line_start(text, rng.randrange(len(text) + 1))
            inserted = text[copied:lines_after(text, copied, rng.randrange(1, 5))]
    edit = kobuan.TextEdit(kobuan.Range(position_of(text, start), position_of(text, end)), inserted)
    return edit, text[:start] + inserted + text[end:]


def positions(text: str, step: int):
    """Every few positions of the text, one more past each line's end."""
    for line, content in enumerate(text.split("\n")):
        for character in range(0, utf16_length(content) + 2, step):
            yield kobuan.Position(line, character)


def outline(symbol) -> tuple:
    def span(value):
        return value.start.line, value.start.character, value.end.line, value.end.character

    return (symbol.name, int(symbol.kind), span(symbol.range), span(symbol.selection_range),
            [outline(child) for child in symbol.children])


def answers(analyzer, uri: str, text: str, every: int):
    """Everything the engine answers on one document, in plain values."""
    identifier = kobuan.TextDocumentIdentifier(uri)
    lines = text.count("\n") + 1

    folder = uri.rsplit("/", 1)[0] + "/"

    def location(found):
        # By file name: the fresh analyzer reads its files from another folder.
        name = found.uri.removeprefix(folder)
        return name, found.range.start.line, found.range.start.character, found.range.end.character

    result = {
        "diagnostics": [(d.range.start.line, d.range.start.character, d.range.end.line, d.range.end.character,
                         d.message) for d in analyzer.diagnose(identifier)],
        "checks": [(d.range.start.line, d.range.start.character, d.range.end.line, d.range.end.character, d.code,
                    d.message) for d in analyzer.check(identifier)],
        "tokens": list(analyzer.semantic_tokens(identifier)),
        # Lines at the start, in the middle, past the end, and all of them.
        "token ranges": [list(analyzer.semantic_tokens_range(identifier, kobuan.Range(kobuan.Position(first, 0),
                                                                                     kobuan.Position(last, 0))))
                         for first, last in [(0, 2), (lines // 3, lines // 2), (lines - 1, lines + 5), (0, lines)]],
        "folding": [(f.start_line, f.start_character, f.end_line, f.end_character)
                    for f in analyzer.folding_ranges(identifier)],
        "outline": [outline(symbol) for symbol in analyzer.document_symbols(identifier)],
    }
    for position in positions(text, every) if every else []:
        at = (position.line, position.character)
        try:
            result[("definition", at)] = location(analyzer.go_to_definition(kobuan.DefinitionParams(identifier,
                                                                                                    position)))
        except RuntimeError:
            # On an include of a missing file, as on a fresh load.
            result[("definition", at)] = "error"
        result[("references", at)] = [location(found) for found in
                                      analyzer.references(kobuan.ReferenceParams(identifier, position, True))]
        result[("hover", at)] = analyzer.hover(kobuan.TextDocumentPositionParams(identifier, position))
    return result


def loaded(folder: Path, dialect: Path, text: str):
    """An analyzer on a new folder that holds doc.kob with the text, and OTHER."""
    folder.mkdir()
    (folder / "other.kob").write_text(OTHER, encoding="utf-8", newline="")
    (folder / "doc.kob").write_text(text, encoding="utf-8", newline="")
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(dialect))
    analyzer.set_token_types(TOKEN_TYPES)
    analyzer.load_workspace(folder.as_uri())
    return analyzer


def fresh_answers(folder: Path, dialect: Path, text: str, every: int):
    return answers(loaded(folder, dialect, text), (folder / "doc.kob").as_uri(), text, every)


@pytest.fixture
def edited(tmp_path, test_dialect):
    folder = tmp_path / "edited"
    folder.mkdir()
    (folder / "other.kob").write_text(OTHER, encoding="utf-8", newline="")
    (folder / "doc.kob").write_text(EDITED, encoding="utf-8", newline="")
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(test_dialect))
    analyzer.set_token_types(TOKEN_TYPES)
    analyzer.load_workspace(folder.as_uri())
    analyzer.open_document(kobuan.TextDocumentIdentifier((folder / "doc.kob").as_uri()))
    return analyzer, (folder / "doc.kob").as_uri()


@pytest.mark.parametrize("seed", range(4))
def test_random_edits_answer_as_a_fresh_load(edited, tmp_path, test_dialect, seed):
    analyzer, uri = edited
    rng = random.Random(seed)
    text = EDITED
    for step in range(40):
        batch = []
        for _ in range(1 if step % 5 else 2):
            edit, text = random_edit(rng, text)
            batch.append(edit)
        analyzer.document_did_edit(kobuan.TextDocumentIdentifier(uri), batch)
        # Every position now and then; a sample of them at the other steps.
        every = 1 if step % 10 == 9 else 7
        expected = fresh_answers(tmp_path / f"fresh-{seed}-{step}", test_dialect, text, every)
        assert answers(analyzer, uri, text, every) == expected, f"step {step}: {text!r}"


def long_document(parts: int) -> str:
    """Parts that parse cleanly, each with findings of the checks, tokens and
    folds of its own, so that what an edit moves shows."""
    return "".join(
        f".Section Part {n}\n  label: sec-{n}\n% a comment line\n  see: sec-{max(n - 1, 0)}\n\n"
        f"Text of part {n} with .emph:words, .ref:sec-{n} and \"the theorem\"#thm-{n} here.\n\n\n"
        f".Theorem:\n  label: thm-{n}\n\n  A statement .eqref:thm-{n}.\n\n\n"
        f".quote:\n  source: part {n}\n\n  A quotation .ref:sec-{n}.\n\n\n"
        for n in range(parts))


def long_part(blocks: int) -> str:
    """One part of many blocks: paragraphs, kobjects and environments, with
    findings, tokens and folds of their own."""
    return ".Section Long\n  label: long\n\n" + "".join(
        f"Paragraph {n} with .emph:words, .ref:long and \"the theorem\"#thm-{n} here.\n\n" if n % 3 == 0 else
        f"\n.Theorem:\n  label: thm-{n}\n\n  A statement .eqref:thm-{n}.\n\n  .note:\n    Inside.\n\n\n"
        if n % 3 == 1 else f".quote:\n  source: block {n}\n\n  A quotation .ref:long.\n\n"
        for n in range(blocks)) + "Last paragraph.\n"


@pytest.mark.parametrize("shape, seed", [("parts", 0), ("parts", 1), ("parts", 2), ("one part", 0), ("one part", 1)])
def test_random_edits_of_a_long_document_answer_as_a_fresh_load(tmp_path, test_dialect, shape, seed):
    """What an open document keeps (tokens, folding, the findings of the
    checks, the slab) is taken again only where an edit reached (the parts,
    or the blocks of one part), and moved elsewhere."""
    folder = tmp_path / "edited"
    text = long_document(15) if shape == "parts" else long_part(45)
    analyzer = loaded(folder, test_dialect, text)
    uri = (folder / "doc.kob").as_uri()
    analyzer.open_document(kobuan.TextDocumentIdentifier(uri))
    answers(analyzer, uri, text, 0)
    rng = random.Random(seed)
    for step in range(30):
        edit, text = random_edit(rng, text)
        analyzer.document_did_edit(kobuan.TextDocumentIdentifier(uri), [edit])
        # Now after each edit, now after several.
        if step % 3 == 1:
            continue
        expected = fresh_answers(tmp_path / f"fresh-{step}", test_dialect, text, 0)
        assert answers(analyzer, uri, text, 0) == expected, f"step {step}: {text!r}"


# Edits that move blocks under another holder while their text stays: what
# holds the blocks around an edit is read again then.
MOVING_EDITS = [
    ("the next part's heading deleted: the part takes its blocks", ".Section After\n", ""),
    ("from a paragraph into the next heading: the part takes the blocks after it",
     "Last paragraph.\n\n\n.Section Af", "Last $"),
    ("a heading inserted among the blocks: the part ends there", "Paragraph 6 ", ".Section Split\n\nParagraph 6 "),
    ("a blank line before a kobject deleted", "here.\n\n\n.Theorem:\n  label: thm-7", "here.\n\n.Theorem:\n  label: thm-7"),
    ("a kobject's heading deleted: its text joins the blocks around", ".Theorem:\n  label: thm-4\n", ""),
]


@pytest.mark.parametrize("what, old, new", MOVING_EDITS, ids=[edit[0] for edit in MOVING_EDITS])
def test_edits_that_move_blocks_under_another_holder_answer_as_a_fresh_load(tmp_path, test_dialect, what, old, new):
    folder = tmp_path / "edited"
    text = long_part(12) + ("\n\n.Section After\n  label: after\n\nText .ref:long.\n\n.quote:\n  source: s\n\n  Q.\n"
                            "\n\n.Theorem:\n  label: thm-after\n\n  T.\n")
    analyzer = loaded(folder, test_dialect, text)
    uri = (folder / "doc.kob").as_uri()
    analyzer.open_document(kobuan.TextDocumentIdentifier(uri))
    answers(analyzer, uri, text, 0)
    start = text.index(old)
    edit = kobuan.TextEdit(kobuan.Range(position_of(text, start), position_of(text, start + len(old))), new)
    text = text[:start] + new + text[start + len(old):]
    analyzer.document_did_edit(kobuan.TextDocumentIdentifier(uri), [edit])
    assert answers(analyzer, uri, text, 0) == fresh_answers(tmp_path / "fresh", test_dialect, text, 0)


@pytest.mark.parametrize("start, end", [
    ((40, 0), (40, 0)),   # a line past the last
    ((0, 20), (0, 20)),   # a character past the line's end
    ((2, 2), (2, 1)),     # an end before the start
])
def test_an_edit_out_of_range_raises_and_changes_nothing(edited, start, end):
    analyzer, uri = edited
    identifier = kobuan.TextDocumentIdentifier(uri)
    before = answers(analyzer, uri, EDITED, 5)
    good = kobuan.TextEdit(kobuan.Range(kobuan.Position(0, 0), kobuan.Position(0, 0)), "x")
    bad = kobuan.TextEdit(kobuan.Range(kobuan.Position(*start), kobuan.Position(*end)), "y")
    with pytest.raises(IndexError):
        analyzer.document_did_edit(identifier, [good, bad])
    assert answers(analyzer, uri, EDITED, 5) == before


def test_a_comment_line_in_a_meta_block_keeps_its_fields(edited):
    analyzer, uri = edited
    identifier = kobuan.TextDocumentIdentifier(uri)
    reference = EDITED.split("\n").index("Text with .ref:ch-a and \"the figure\"#fig, \"it\"@intro and $x^2$ here.\r")
    found = analyzer.go_to_definition(kobuan.DefinitionParams(identifier, kobuan.Position(reference, 16)))
    assert (found.uri, found.range.start.line, found.range.start.character) == (uri, 4, 9)


def test_diagnostics_and_tokens_of_a_whole_text_change_as_before(edited, tmp_path, test_dialect):
    """document_did_change after edits in place: the two paths mix."""
    analyzer, uri = edited
    identifier = kobuan.TextDocumentIdentifier(uri)
    analyzer.document_did_edit(identifier, [kobuan.TextEdit(kobuan.Range(kobuan.Position(2, 1), kobuan.Position(2, 8)),
                                                            "Section")])
    text = EDITED.replace(".Chapter", ".Section", 1) + "More.\n"
    analyzer.document_did_change(identifier, text)
    analyzer.document_did_edit(identifier, [kobuan.TextEdit(kobuan.Range(kobuan.Position(0, 0), kobuan.Position(0, 0)),
                                                            "% top\n")])
    text = "% top\n" + text
    assert answers(analyzer, uri, text, 3) == fresh_answers(tmp_path / "fresh", test_dialect, text, 3)


def test_tokens_and_folding_kept_across_edits_follow_a_new_dialect(edited, tmp_path, test_dialect):
    """What is kept of an open document is read again through a dialect
    loaded after it was taken."""
    analyzer, uri = edited
    identifier = kobuan.TextDocumentIdentifier(uri)
    analyzer.document_did_edit(identifier, [kobuan.TextEdit(kobuan.Range(kobuan.Position(9, 0), kobuan.Position(9, 0)),
                                                            ".figref:fig ")])
    text = EDITED.replace("Text with", ".figref:fig Text with", 1)
    assert answers(analyzer, uri, text, 9) == fresh_answers(tmp_path / "before", test_dialect, text, 9)
    default = Path(__file__).resolve().parents[3] / "dialects" / "default.yaml"
    analyzer.set_dialect(str(default))
    assert answers(analyzer, uri, text, 9) == fresh_answers(tmp_path / "after", default, text, 9)
