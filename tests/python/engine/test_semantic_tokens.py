"""Semantic tokens: includes, meta blocks and comment lines, encoded against
the legend the host sends.

Each case is written as the document with its expected tokens marked in it
($type[[...]]); the test decodes the engine's tokens, marks them in the clean
text the same way and compares the two strings, so a failure reads as a diff
of the document."""

from collections import defaultdict

import pytest

from annotations import utf16_length
from support import kobuan

# The editor protocol's standard token types, in its order: "keyword" is 15
# and "string" 18.
LEGEND = ["namespace", "type", "class", "enum", "interface", "struct", "typeParameter", "parameter", "variable",
          "property", "enumMember", "event", "function", "method", "macro", "keyword", "modifier", "comment",
          "string", "number", "regexp", "operator", "decorator"]


def decode(data):
    """(line, character, length, type) of each token, in absolute positions."""
    assert len(data) % 5 == 0, data
    tokens = []
    line = character = 0
    for i in range(0, len(data), 5):
        delta_line, delta_character, length, token_type, modifiers = data[i:i + 5]
        assert modifiers == 0, data[i:i + 5]
        character = character + delta_character if delta_line == 0 else delta_character
        line += delta_line
        tokens.append((line, character, length, token_type))
    return tokens


def index_at(line: str, character: int) -> int:
    """The index in the line's string of a UTF-16 column that must fall on a
    character boundary within the line."""
    units = 0
    for index, char in enumerate(line):
        if units == character:
            return index
        units += utf16_length(char)
    assert units == character, f"column {character} is not a character boundary of {line!r}"
    return len(line)


def render(text: str, data, legend) -> str:
    """The text with every token marked as $type[[...]]."""
    lines = text.split("\n")
    marks = defaultdict(list)
    for line, character, length, token_type in decode(data):
        assert length > 0, (line, character)
        assert line < len(lines), f"token on line {line}, past the text"
        marks[line].append((index_at(lines[line], character + length), 0, "]]"))
        marks[line].append((index_at(lines[line], character), 1, f"${legend[token_type]}[["))
    rendered = []
    for number, line in enumerate(lines):
        pieces, position = [], 0
        # At one column, a token that ends there closes before the next opens.
        for index, _, mark in sorted(marks[number]):
            pieces += [line[position:index], mark]
            position = index
        rendered.append("".join(pieces) + line[position:])
    return "\n".join(rendered)


@pytest.fixture
def tokens(load):
    """tokens(annotated, legend=LEGEND) loads the clean text as doc.kob and
    returns (the engine's tokens rendered into it, its raw encoding)."""

    def run(annotated: str, legend=LEGEND):
        loaded = load({"doc.kob": annotated})
        if legend is not None:
            loaded.analyzer.set_token_types(legend)
            loaded.analyzer.set_token_modifiers(["declaration", "readonly"])
        data = loaded.analyzer.semantic_tokens(loaded.doc("doc.kob"))
        return render(loaded.workspace.text("doc.kob"), data, legend or ["untyped"]), data

    return run


def test_an_include_line_and_its_file_name(tokens):
    annotated = "$keyword[[.include $string[[a.kob]]]]\n"
    rendered, data = tokens(annotated)
    assert rendered == annotated
    assert data == [0, 0, 14, 15, 0, 0, 9, 5, 18, 0]


def test_a_comment_line(tokens):
    annotated = ".Section A\nPlain text\nmore text.\n$comment[[% comment.]]\nAfter it.\n"
    rendered, data = tokens(annotated)
    assert rendered == annotated
    assert data == [3, 0, 10, LEGEND.index("comment"), 0]


def test_meta_block_keys_win_over_their_string_and_rows_count_in_the_whole_document(tokens):
    annotated = """\
.Section Intro
  $property[[label]]$operator[[:]] $string[[intro]]
  $property[[see]]$operator[[:]] $string[[other]] $comment[[# a note]]

Text.


.Theorem:
  $property[["label"]]$operator[[:]] $string[['thm']]
  $property[[count]]$operator[[:]] $number[[12]]
  $property[[ratio]]$operator[[:]] $number[[0.5]]
  $property[[draft]]$operator[[:]] $keyword[[true]]
  $property[[parent]]$operator[[:]] $enum[[null]]
  $property[[more]]$operator[[:]] $operator[[{]]$property[[k]]$operator[[:]] $string[[v]]$operator[[}]]

  Stated.
"""
    rendered, _ = tokens(annotated)
    assert rendered == annotated


def test_includes_comment_lines_and_meta_blocks_come_sorted_by_position(tokens):
    annotated = """\
$keyword[[.include $string[[chapters/one.kob]]]]
$comment[[% the first part]]

.Section Intro
  $property[[label]]$operator[[:]] $string[[intro]]
"""
    rendered, _ = tokens(annotated)
    assert rendered == annotated


def test_a_capture_missing_from_the_legend_has_type_0(tokens):
    annotated = ".Section Intro\n  $property[[label]]$operator[[:]] $string[[intro]]\n"
    without_property = ["namespace", "string", "operator"]
    rendered, _ = tokens(annotated, without_property)
    assert rendered == ".Section Intro\n  $namespace[[label]]$operator[[:]] $string[[intro]]\n"
    # Before the host sends a legend, every token has type 0.
    rendered, _ = tokens(annotated, None)
    assert rendered == ".Section Intro\n  $untyped[[label]]$untyped[[:]] $untyped[[intro]]\n"


@pytest.mark.parametrize("annotated", [
    "$keyword[[.include $string[[😀/café.kob]]]]\n",
    """\
.Section Intro
  $property[[label]]$operator[[:]] $string[[naïve 😀 café]] $comment[[# 𐌰 note]]
  $property[[see]]$operator[[:]] $operator[[{]]$property[[é]]$operator[[:]] $string[[😀]]$operator[[,]] \
$property[[x]]$operator[[:]] $number[[1]]$operator[[}]]
""",
], ids=["include", "meta block"])
def test_text_outside_ascii_before_a_token_counts_in_utf16_units(tokens, annotated):
    rendered, _ = tokens(annotated)
    assert rendered == annotated


@pytest.mark.parametrize("annotated", [
    """\
.Section Intro
  $property[[label]]$operator[[:]] $string[[intro]]
  $property[[caption]]$operator[[:]] $string[[|]]
$string[[    first line 😀]]
$string[[    second line]]
  $property[[see]]$operator[[:]] $string[["one]]
$string[[    two]]
$string[[    three"]]

Text.
""",
    """\
.Section A

.Figure:
  $property[[caption]]$operator[[:]] $string[[>-]]
$string[[    folded]]
$string[[    text]]

  Body.
""",
], ids=["literal and quoted", "folded in a kobject"])
def test_a_yaml_node_over_several_lines_gives_one_token_per_line(tokens, annotated):
    rendered, _ = tokens(annotated)
    assert rendered == annotated


def test_crlf_line_ends_stay_out_of_yaml_tokens(tokens):
    annotated = (".Section Intro\r\n"
                 "  $property[[label]]$operator[[:]] $string[[intro]]\r\n"
                 "  $property[[caption]]$operator[[:]] $string[[|]]\r\n"
                 "$string[[    one]]\r\n"
                 "$string[[    two]]\r\n"
                 "\r\n"
                 "Text.\r\n"
                 # A comment line's token runs over its whole line, CR included.
                 "$comment[[% a comment\r]]\n"
                 "More text.\r\n")
    rendered, _ = tokens(annotated)
    assert rendered == annotated


def test_a_document_without_includes_metas_or_comments_has_no_tokens(tokens):
    _, data = tokens(".Section Intro\n\nText with .emph:word and \"x\"@intro.\n")
    assert data == []


# Documents past the sizes where 16-bit rows, columns or counts would wrap:
# 70,000 lines or more than 65,536 tokens, each token where the text puts it.
MANY = 70_000


def comment_lines():
    text = ".Section A\n\n" + "".join(f"% {n}\n" for n in range(MANY))
    return text, [(2 + n, 0, len(f"% {n}"), "comment") for n in range(MANY)]


def long_meta_block():
    text = ".Section A\n" + "".join(f"  k{n}: v\n" for n in range(MANY)) + "\nText.\n"
    expected = []
    for n in range(MANY):
        key = len(f"k{n}")
        expected += [(1 + n, 2, key, "property"), (1 + n, 2 + key, 1, "operator"), (1 + n, 4 + key, 1, "string")]
    return text, expected


def long_meta_line():
    # One line of some 140,000 columns and as many tokens.
    text = ".Section A\n  k: [" + ",".join("7" for _ in range(MANY)) + "]\n  z: 1\n\nText.\n"
    expected = [(1, 2, 1, "property"), (1, 3, 1, "operator"), (1, 5, 1, "operator")]
    for n in range(MANY):
        expected += [(1, 6 + 2 * n, 1, "number")] + ([(1, 7 + 2 * n, 1, "operator")] if n < MANY - 1 else [])
    expected += [(1, 5 + 2 * MANY, 1, "operator"), (2, 2, 1, "property"), (2, 3, 1, "operator"), (2, 5, 1, "number")]
    return text, expected


@pytest.mark.parametrize("make", [comment_lines, long_meta_block, long_meta_line],
                         ids=["comment lines", "meta block lines", "meta block line"])
def test_large_documents_keep_every_token_in_place(load, make):
    text, expected = make()
    loaded = load({"doc.kob": text})
    loaded.analyzer.set_token_types(LEGEND)
    doc = loaded.doc("doc.kob")
    found = [(line, character, length, LEGEND[kind])
             for line, character, length, kind in decode(loaded.analyzer.semantic_tokens(doc))]
    assert found == expected
    # The lines of a range far down the document, as the whole answer holds them.
    last = expected[-1][0]
    ranged = loaded.analyzer.semantic_tokens_range(doc, kobuan.Range(kobuan.Position(last - 1, 0),
                                                                      kobuan.Position(last, 0)))
    assert [(line, character, length, LEGEND[kind]) for line, character, length, kind in decode(ranged)] == [
        token for token in expected if token[0] >= last - 1]
