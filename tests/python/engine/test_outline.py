"""The outline of a document and the symbol search of the workspace: which
structures each lists, by what names, with which ranges, nested how."""

import pytest

from support import kobuan, span

DOCUMENT = """\
$intro[[.$intro_head[[Section Intro]]
  label: sec-intro

Some text.


$theorem[[.$theorem_head[[Theorem]]:
  label: thm-growth
  caption: "Growth"

  Stated.

  !$code_head[[code]]:
    label: code-a

    x = 1
]]

$figure[[.$figure_head[[Figure]]:
  label: 'fig-b'

  No caption.
]]

$bare[[.$bare_head[[Theorem]]:

  Neither label nor caption.
]]

.note:
  source: nobody

  An environment without a label is left out.
]]

$chapter[[.$chapter_head[[Chapter Two 😀 .emph:x]]

A paragraph with a label.
  label: par-c
]]"""


def outline(loaded, relative="doc.kob"):
    def entry(symbol):
        return (symbol.name, symbol.detail, symbol.kind, [entry(child) for child in symbol.children])

    return [entry(symbol) for symbol in loaded.analyzer.document_symbols(loaded.doc(relative))]


def flattened(symbols):
    for symbol in symbols:
        yield symbol
        yield from flattened(symbol.children)


def test_an_outline_nests_parts_kobjects_and_labelled_structures_as_the_document_does(load):
    loaded = load({"doc.kob": DOCUMENT})
    assert outline(loaded) == [
        ("Section Intro", "sec-intro", kobuan.Module, [
            ("Theorem Growth", "thm-growth", kobuan.Struct, [("code code-a", "code-a", kobuan.Object, [])]),
            ("Figure fig-b", "fig-b", kobuan.Struct, []),
            ("Theorem", "", kobuan.Struct, []),
        ]),
        ("Chapter Two 😀 .emph:x", "", kobuan.Module, [("par-c", "par-c", kobuan.Object, [])]),
    ]


def test_each_symbol_spans_its_structure_and_selects_its_heading(load):
    loaded = load({"doc.kob": DOCUMENT})
    marks = loaded.workspace.marks["doc.kob"]
    symbols = {symbol.name: symbol for symbol in flattened(loaded.analyzer.document_symbols(loaded.doc("doc.kob")))}
    # A structure runs to where the next begins, blank lines included: its
    # start and the heading are what a writer sees.
    for name, mark in [("Section Intro", "intro"), ("Theorem Growth", "theorem"), ("Figure fig-b", "figure"),
                       ("Theorem", "bare"), ("Chapter Two 😀 .emph:x", "chapter")]:
        start, end = span(symbols[name].range)
        assert start == marks.range(mark)[0], name
        assert end >= marks.range(mark)[1], name
    for name, mark in [("Section Intro", "intro_head"), ("Theorem Growth", "theorem_head"),
                       ("Chapter Two 😀 .emph:x", "chapter_head")]:
        # The heading from its dot.
        (line, character), end = marks.range(mark)
        assert span(symbols[name].selection_range) == ((line, character - 1), end), name
    # Every selection lies inside its range, as clients require.
    for symbol in symbols.values():
        (start, end), (selection_start, selection_end) = span(symbol.range), span(symbol.selection_range)
        assert start <= selection_start <= selection_end <= end, symbol.name


@pytest.mark.parametrize("text", ["", "Just text without a heading.\n", ".Section\n", ".include a.kob\n",
                                  ".Section A\n  label: [unclosed\n\n.Theorem:\n"])
def test_an_outline_of_a_document_with_little_or_broken_structure(load, text):
    loaded = load({"doc.kob": text})
    symbols = list(flattened(loaded.analyzer.document_symbols(loaded.doc("doc.kob"))))
    assert all(symbol.name for symbol in symbols)


def test_an_outline_of_an_unknown_document_is_empty(load):
    loaded = load({"doc.kob": DOCUMENT})
    assert loaded.analyzer.document_symbols(kobuan.TextDocumentIdentifier(loaded.workspace.uri("none.kob"))) == []
    with pytest.raises(ValueError, match="file://"):
        loaded.analyzer.document_symbols(kobuan.TextDocumentIdentifier("http://example/doc.kob"))


def found(loaded, query):
    return [(symbol.name, symbol.container_name, symbol.location.uri.rsplit("/", 1)[1])
            for symbol in loaded.analyzer.workspace_symbols(query)]


SYMBOLS = {
    "Kobfile": "",
    "a.kob": ".Section Writing paragraphs\n  label: sec-paragraphs\n\n.Theorem:\n  label: thm-wp\n\n  T.\n",
    "inner/Kobfile": "",
    "inner/b.kob": ".Chapter Water\n\nText.\n\n\n.Figure:\n  caption: Waves and particles\n\n  F.\n",
    "inner/c.kob": ".Section Unrelated\n\nText.\n",
}


def test_symbols_of_every_project_are_found_by_a_partial_query_in_order(load):
    loaded = load(SYMBOLS)
    # Each document once, though two nested projects hold the inner ones; the
    # figure has no label and is not a symbol, the theorem has one and is.
    # "wp" runs on in "thm-wp" and is split in "Writing paragraphs".
    assert found(loaded, "wp") == [
        ("Theorem thm-wp", "Section Writing paragraphs", "a.kob"),
        ("Section Writing paragraphs", "", "a.kob"),
    ]
    assert found(loaded, "WATER") == [("Chapter Water", "", "b.kob")]
    assert found(loaded, "wtq") == []


def test_a_symbol_is_found_by_its_label_and_located_at_its_heading(load):
    loaded = load({"a.kob": "$head[[.Section Intro]]\n  label: sec-start\n\nText.\n"})
    symbols = loaded.analyzer.workspace_symbols("secstart")
    assert [(symbol.name, symbol.kind) for symbol in symbols] == [("Section Intro", kobuan.Module)]
    location = symbols[0].location
    assert (location.uri, span(location.range)) == (loaded.workspace.uri("a.kob"),
                                                     loaded.workspace.marks["a.kob"].range("head"))


def test_better_matches_come_first_and_an_empty_query_lists_everything_in_document_order(load):
    loaded = load({
        "a.kob": ".Section Basic tips\n\nText.\n\n\n.Section Chapter Second\n\nText.\n",
        "b.kob": ".Section Intro\n\nText.\n",
    })
    assert [name for name, _, _ in found(loaded, "sec")] == ["Section Intro", "Section Basic tips",
                                                              "Section Chapter Second"]
    assert [name for name, _, _ in found(loaded, "")] == ["Section Basic tips", "Section Chapter Second",
                                                           "Section Intro"]


def test_symbols_follow_edits_of_open_documents(load):
    loaded = load({"a.kob": ".Section Old\n\nText.\n"})
    loaded.analyzer.document_did_change(loaded.doc("a.kob"), ".Section New name\n\nText.\n")
    assert found(loaded, "old") == []
    assert found(loaded, "new") == [("Section New name", "", "a.kob")]


def test_symbol_search_lists_at_most_its_limit(load):
    many = "".join(f".Section S{i}\n\nText.\n\n\n" for i in range(1200))
    loaded = load({"a.kob": many})
    assert len(loaded.analyzer.workspace_symbols("s")) == 1000


LINKS = {
    "main.kob": (".include $a[[a.kob]]\n.include $missing[[missing.kob]]\n.include $folder[[sub]]\n"
                 ".include $up[[sub/../sub/b.kob]]\n.include $absent[[sub/new.kob]]\n\n.Section S\n"),
    "a.kob": ".Section A\n",
    "sub/b.kob": ".Section B\n",
}


def test_an_include_links_to_its_file_as_the_workspace_spells_its_path(load, tmp_path):
    loaded = load(LINKS)
    marks = loaded.workspace.marks["main.kob"]
    links = [(span(link.range), link.target) for link in loaded.analyzer.document_links(loaded.doc("main.kob"))]
    # A missing file and a folder give no link.
    assert links == [(marks.range("a"), loaded.workspace.uri("a.kob")),
                     (marks.range("up"), loaded.workspace.uri("sub/b.kob"))]


def test_a_link_appears_once_its_file_exists_and_not_for_an_unknown_document(load):
    loaded = load(LINKS)
    loaded.workspace.path("sub/new.kob").write_text(".Section New\n", encoding="utf-8")
    targets = [link.target for link in loaded.analyzer.document_links(loaded.doc("main.kob"))]
    assert targets[-1] == loaded.workspace.uri("sub/new.kob")
    assert loaded.analyzer.document_links(kobuan.TextDocumentIdentifier(loaded.workspace.uri("none.kob"))) == []
