"""Semantic tokens: every Kobu construct, meta blocks and comment lines,
encoded against the legend the host sends.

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
    annotated = ".$type[[Section]] $namespace[[A]]\nPlain text\nmore text.\n$comment[[% comment.]]\nAfter it.\n"
    rendered, data = tokens(annotated)
    assert rendered == annotated
    # Each token counts from the one before it: the type, the title, then the comment three lines down.
    assert data == [0, 1, 7, LEGEND.index("type"), 0, 0, 8, 1, LEGEND.index("namespace"), 0,
                    3, 0, 10, LEGEND.index("comment"), 0]


def test_meta_block_keys_win_over_their_string_and_rows_count_in_the_whole_document(tokens):
    annotated = """\
.$type[[Section]] $namespace[[Intro]]
  $property[[label]]$operator[[:]] $string[[intro]]
  $property[[see]]$operator[[:]] $string[[other]] $comment[[# a note]]

Text.


.$type[[Theorem]]:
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

.$type[[Section]] $namespace[[Intro]]
  $property[[label]]$operator[[:]] $string[[intro]]
"""
    rendered, _ = tokens(annotated)
    assert rendered == annotated


def test_a_capture_missing_from_the_legend_has_type_0(tokens):
    annotated = ".$type[[Section]] $namespace[[Intro]]\n  $property[[label]]$operator[[:]] $string[[intro]]\n"
    without_property = ["namespace", "string", "operator"]
    rendered, _ = tokens(annotated, without_property)
    assert rendered == (".$namespace[[Section]] $namespace[[Intro]]\n"
                        "  $namespace[[label]]$operator[[:]] $string[[intro]]\n")
    # Before the host sends a legend, every token has type 0.
    rendered, _ = tokens(annotated, None)
    assert rendered == ".$untyped[[Section]] $untyped[[Intro]]\n  $untyped[[label]]$untyped[[:]] $untyped[[intro]]\n"


@pytest.mark.parametrize("annotated", [
    "$keyword[[.include $string[[😀/café.kob]]]]\n",
    """\
.$type[[Section]] $namespace[[Intro]]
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
.$type[[Section]] $namespace[[Intro]]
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
.$type[[Section]] $namespace[[A]]

.$type[[Figure]]:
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
    annotated = (".$type[[Section]] $namespace[[Intro]]\r\n"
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


@pytest.mark.parametrize("annotated", [
    # The body of an environment is a reference when the dialect gives its
    # type references, whatever its name; other bodies stay plain.
    ".$type[[Section]] $namespace[[Intro]]\n\n"
    "Text with .$macro[[emph]]:word, .$macro[[ref]]:$variable[[intro]], .$macro[[figref]]:$variable[[fig]] and "
    ".$macro[[code]]:x.\n",
    ".$type[[Section]] $namespace[[Intro]]\n\n"
    "\"a word\".$macro[[emph]], \"$variable[[intro]]\".$macro[[ref]] and \"$variable[[fig]]\".$macro[[eqref]].\n",
    # After "#" and "@" the label, not the linked text.
    ".$type[[Section]] $namespace[[Intro]]\n\nSee \"the intro\"#$variable[[intro]] and \"it\"@$variable[[intro]].\n",
    ".$type[[Section]] $namespace[[Intro]]\n\nMaths $$number[[a + b]]$ inside a line.\n",
    # Narrower tokens nest inside a title.
    ".$type[[Chapter]] $namespace[[With .$macro[[ref]]:$variable[[intro]] and $$number[[x]]$]]\n",
], ids=["short inner", "verbose inner", "hash and at", "math", "title"])
def test_the_constructs_of_a_paragraph_and_a_title(tokens, annotated):
    rendered, _ = tokens(annotated)
    assert rendered == annotated


def test_kobjects_and_outer_environments_with_their_bodies(tokens):
    annotated = """\
.$type[[Section]] $namespace[[Intro]]

.$type[[Theorem]]:
  $property[[label]]$operator[[:]] $string[[thm]]

  Stated.


!$macro[[code]]:

  $string[[def f():]]
$string[[      return 1]]


.$macro[[note]]:

  Aside with .$macro[[eqref]]:$variable[[thm]].
"""
    rendered, _ = tokens(annotated)
    assert rendered == annotated


# The example project's documents with their tokens marked, as a writer's
# editor colours them under the default dialect.
EXAMPLE = {
    "handbook.kob": '''\
$comment[[% The Kobu handbook: a short guide to writing structured documents.]]
$comment[[% This file gathers the chapters; each lives in a file of its own.]]
$keyword[[.include $string[[chapters/intro.kob]]]]
$keyword[[.include $string[[chapters/structure.kob]]]]
$keyword[[.include $string[[appendix/notation.kob]]]]
''',
    "chapters/intro.kob": '''\
.$type[[Chapter]] $namespace[[Getting started]]
  $property[[label]]$operator[[:]] $string[[ch-start]]

Kobu is a plain-text markup language for structured documents: books,
theses, course notes. A document is a sequence of .$macro[[emph]]:parts, and each
part holds paragraphs, "kobjects".$macro[[strong]] and environments.

Chapter .$macro[[ref]]:$variable[[ch-structure]] explains the building blocks; the symbols are
listed in "the appendix"#$variable[[app-notation]].


.$type[[Section]] $namespace[[Why plain text]]
  $property[[label]]$operator[[:]] $string[[sec-plain]]
  $property[[see]]$operator[[:]] $string[[ch-structure]]

Plain text survives every editor and every decade. It diffs well, it
merges well, and it keeps the writer's attention on the words.
$comment[[% Comment lines start with a percent sign in the first column.]]
They never reach the reader.

Kobu is Unicode throughout: naïve café, Grüße aus Köln, 日本語の文章,
and even emoji such as 😀 sit in the text like any other letter.


.$type[[Section]] $namespace[[Your first document]]
  $property[[label]]$operator[[:]] $string[[sec-first]]

Write a heading line, leave a blank line and start the first paragraph.
"The structure chapter"@$variable[[ch-structure]] shows the rest, and
"The table of marks"#$variable[[tab-symbols]] lists what you will meet.

  An indented paragraph after a blank line is a quotation.
''',
    "chapters/structure.kob": '''\
.$type[[Chapter]] $namespace[[The building blocks]]
  $property[[label]]$operator[[:]] $string[[ch-structure]]

Every document is made of document parts; every part has a body of
blocks and .$macro[[emph]]:kobjects, separated by two blank lines.


.$type[[Definition]]:
  $property[[label]]$operator[[:]] $string[[def-kobject]]
  $property[[caption]]$operator[[:]] $string[[Kobject]]

  A kobject is a titled, numbered unit such as a theorem, a figure or a
  table. Its body is indented below its header.


.$type[[Theorem]]:
  $property[[label]]$operator[[:]] $string[[thm-growth]]
  $property[[caption]]$operator[[:]] $string[[Growth]]
  $property[[see]]$operator[[:]] $string[[def-kobject]]

  For every natural number $$number[[n \\geq 4]]$ we have $$number[[n^2 \\leq 2^n]]$, see
  .$macro[[eqref]]:$variable[[eq-growth]] below.


!$macro[[math]]:
  $property[[label]]$operator[[:]] $string[[eq-growth]]

  $string[[n^2 \\leq 2^n \\quad (n \\geq 4)]]


.$type[[Example]]:
  $property[[label]]$operator[[:]] $string[[ex-code]]

  A fragile block keeps its text exactly as written:

  !$macro[[code]]:
    $property[[language]]$operator[[:]] $string[[python]]

    $string[[def greet(name):]]
$string[[        return f"Hello, {name}!"]]


.$type[[Figure]]:
  $property[[label]]$operator[[:]] $string[[fig-tree]]
  $property[[caption]]$operator[[:]] $string[[A document as a tree]]

  The handbook holds chapters; chapters hold sections; sections hold
  paragraphs and kobjects such as "the definition"#$variable[[def-kobject]].
''',
    "appendix/notation.kob": '''\
.$type[[Appendix]] $namespace[[Notation]]
  $property[[label]]$operator[[:]] $string[[app-notation]]
  $property[[see]]$operator[[:]] $string[[ch-structure]]

The marks of Kobu at a glance. The typographic conventions follow
.$macro[[cite]]:bringhurst04 and .$macro[[cite]]:knuth84.


.$type[[Table]]:
  $property[[label]]$operator[[:]] $string[[tab-symbols]]
  $property[[caption]]$operator[[:]] $string[[Marks and their meaning]]

  !$macro[[code]]:

    $string[[.Name Title       a document part]]
$string[[    .Name:            a kobject]]
$string[[    .name:body        a short inner environment]]
$string[[    "text".name       a verbose inner environment]]
$string[[    "text"@label      a numbered reference]]
$string[[    "text"#label      a link]]
$string[[    $x$               mathematics inside a line]]
$string[[    !name:            a fragile block, kept verbatim]]
''',
}


def test_the_example_project_has_a_token_for_every_construct(repo):
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(repo.default_dialect))
    analyzer.load_workspace(repo.example.as_uri())
    analyzer.set_token_types(LEGEND)
    rendered = {}
    for relative in EXAMPLE:
        path = repo.example / relative
        data = analyzer.semantic_tokens(kobuan.TextDocumentIdentifier(path.as_uri()))
        rendered[relative] = render(path.read_text(encoding="utf-8"), data, LEGEND)
    assert rendered == EXAMPLE


# Documents past the sizes where 16-bit rows, columns or counts would wrap:
# 70,000 lines or more than 65,536 tokens, each token where the text puts it.
MANY = 70_000
HEADING = [(0, 1, 7, "type"), (0, 9, 1, "namespace")]


def comment_lines():
    text = ".Section A\n\n" + "".join(f"% {n}\n" for n in range(MANY))
    return text, HEADING + [(2 + n, 0, len(f"% {n}"), "comment") for n in range(MANY)]


def long_meta_block():
    text = ".Section A\n" + "".join(f"  k{n}: v\n" for n in range(MANY)) + "\nText.\n"
    expected = list(HEADING)
    for n in range(MANY):
        key = len(f"k{n}")
        expected += [(1 + n, 2, key, "property"), (1 + n, 2 + key, 1, "operator"), (1 + n, 4 + key, 1, "string")]
    return text, expected


def long_meta_line():
    # One line of some 140,000 columns and as many tokens.
    text = ".Section A\n  k: [" + ",".join("7" for _ in range(MANY)) + "]\n  z: 1\n\nText.\n"
    expected = HEADING + [(1, 2, 1, "property"), (1, 3, 1, "operator"), (1, 5, 1, "operator")]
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


def test_a_range_to_the_last_line_there_can_be_holds_the_tokens_from_its_start(load):
    loaded = load({"doc.kob": ".Section A\n\nText .ref:x.\n\n.Section B\n  label: b\n\nMore .ref:b.\n"})
    loaded.analyzer.set_token_types(LEGEND)
    doc = loaded.doc("doc.kob")
    whole = decode(loaded.analyzer.semantic_tokens(doc))
    to_end = decode(loaded.analyzer.semantic_tokens_range(doc, kobuan.Range(kobuan.Position(2, 0),
                                                                            kobuan.Position(2**32 - 1, 0))))
    assert to_end == [token for token in whole if token[0] >= 2]
    assert any(LEGEND[token[3]] == "type" for token in to_end)
