"""Find references and rename, end to end: from a label's declaration or
from any place that refers to it, to every place of the project that refers
to it; new names that cannot be written everywhere are refused."""

import random

import pytest

from support import TEST_DIALECT, kobuan, span, sweep_positions

# The label intro of book/a.kob, and what refers to it: "see" fields, the
# environments ref, eqref and figref (only the meta key counts, not their
# structure filters) and both shorthands, in three documents of one project.
# emph declares no reference; other/ is a project of its own.
BOOK = {
    "book/Kobfile": "",
    "book/a.kob": (
        ".Section Introduction$headingEnd^\n"
        "$indent^  $key^la$keyMiddle^bel$colon^: $value^$decl[[in$valueMiddle^tro]]\n"
        "\n"
        "Some $text^text with .ref:$body^$use[[intro]] and \"the start\"#$use[[in$hashUse^tro]] here.\n"
        "Grüße 😀 \"it\"@$use[[intr$atUse^o]] and .eqref:$use[[intro]] but .emph:$emph^intro, .ref:$laterUse[[spät]].\n"
        "\n"
        "\n"
        ".Section Second\n"
        "  label: second\n"
        "  see: $see[[in$seeUse^tro]]\n"
        "\n"
        "More text.\n"
    ),
    "book/b.kob": (
        ".include $include^a.kob\n"
        "\n"
        ".Chapter Other\n"
        "  label: other\n"
        "\n"
        "Refers to .figref:$use[[intro]] and to .ref:second here.\n"
        "\n"
        "\n"
        ".Figure:\n"
        "  label: $figure^$figureDecl[[fig]]\n"
        "\n"
        "  See .figref:$figureUse[[fig]] and \"this\"#$figureUse[[fig]].\n"
    ),
    "book/sub/c.kob": (
        ".Section Later 日本\n"
        "  label: $later^$laterDecl[[spät]]\n"
        "  see: $see[[intro]]\n"
        "\n"
        "Ünïcödé 😀 text, then .ref:$use[[intro]] again.\n"
    ),
    "other/Kobfile": "",
    "other/x.kob": (
        ".Section Elsewhere\n"
        "  label: elsewhere\n"
        "  see: intro\n"
        "\n"
        "Text with .ref:intro here.\n"
    ),
}


def located(loaded, relative: str, spans) -> list[tuple[str, tuple]]:
    return [(loaded.workspace.uri(relative), span_) for span_ in spans]


def as_pairs(locations) -> list[tuple[str, tuple]]:
    return [(location.uri, span(location.range)) for location in locations]


def referring(loaded) -> list[tuple[str, tuple]]:
    """Every referring place in the engine's order: document by document in
    path order, meta-block fields before inner environments."""
    marks = loaded.workspace.marks
    return (located(loaded, "book/a.kob", marks["book/a.kob"].ranges("see") + marks["book/a.kob"].ranges("use"))
            + located(loaded, "book/b.kob", marks["book/b.kob"].ranges("use"))
            + located(loaded, "book/sub/c.kob",
                      marks["book/sub/c.kob"].ranges("see") + marks["book/sub/c.kob"].ranges("use")))


def references(loaded, relative: str, name: str, include_declaration: bool):
    params = kobuan.ReferenceParams(loaded.doc(relative), loaded.position(relative, name), include_declaration)
    return as_pairs(loaded.analyzer.references(params))


@pytest.fixture(params=["\n", "\r\n"], ids=["lf", "crlf"])
def book(load, request):
    return load({relative: text.replace("\n", request.param) for relative, text in BOOK.items()})


def test_references_list_the_declaration_first_then_every_referring_place_in_order(book):
    declaration = located(book, "book/a.kob", [book.workspace.marks["book/a.kob"].range("decl")])
    assert references(book, "book/a.kob", "value", True) == declaration + referring(book)
    assert references(book, "book/a.kob", "value", False) == referring(book)


@pytest.mark.parametrize("relative, name, uses", [
    ("book/sub/c.kob", "later", ["book/a.kob"]),
    ("book/b.kob", "figure", ["book/b.kob"]),
], ids=["non-ascii-value", "kobject"])
def test_other_declarations(book, relative, name, uses):
    marks = book.workspace.marks
    assert references(book, relative, name, True) == located(book, relative, [marks[relative].range(name + "Decl")]) + [
        place for use in uses for place in located(book, use, marks[use].ranges(name + "Use"))]


@pytest.mark.parametrize("name", ["key", "keyMiddle", "colon", "valueMiddle"])
def test_every_part_of_the_field_gives_what_the_value_gives(book, name):
    for include_declaration in (True, False):
        assert references(book, "book/a.kob", name, include_declaration) == \
            references(book, "book/a.kob", "value", include_declaration)


@pytest.mark.parametrize("name", ["body", "hashUse", "atUse", "seeUse"])
def test_every_kind_of_use_gives_what_the_declaration_gives(book, name):
    for include_declaration in (True, False):
        assert references(book, "book/a.kob", name, include_declaration) == \
            references(book, "book/a.kob", "value", include_declaration)
    renamed = book.analyzer.rename(kobuan.RenameParams(book.doc("book/a.kob"), book.position("book/a.kob", name),
                                                       "outline"))
    from_declaration = book.analyzer.rename(
        kobuan.RenameParams(book.doc("book/a.kob"), book.position("book/a.kob", "value"), "outline"))
    assert edits_of(renamed) == edits_of(from_declaration)
    prepared = book.analyzer.prepare_rename(kobuan.TextDocumentPositionParams(
        book.doc("book/a.kob"), book.position("book/a.kob", name)))
    assert span(prepared) in book.workspace.marks["book/a.kob"].ranges("use") + \
        book.workspace.marks["book/a.kob"].ranges("see")


def edits_of(edit) -> dict:
    return {uri: sorted((span(e.range), e.new_text) for e in edits) for uri, edits in edit.changes.items()}


@pytest.mark.parametrize("relative, name", [
    ("book/a.kob", "headingEnd"),
    ("book/a.kob", "indent"),
    ("book/a.kob", "text"),
    ("book/a.kob", "emph"),
    ("book/b.kob", "include"),
])
def test_places_off_a_label_or_its_uses_are_no_starting_point(book, relative, name):
    assert references(book, relative, name, True) == []
    edit = book.analyzer.rename(kobuan.RenameParams(book.doc(relative), book.position(relative, name), "outline"))
    assert edit.changes == {}
    with pytest.raises(kobuan.RequestRefused, match="Nothing to rename here"):
        book.analyzer.prepare_rename(kobuan.TextDocumentPositionParams(book.doc(relative),
                                                                        book.position(relative, name)))


@pytest.mark.parametrize("new_name, reason", [
    ("einführung", "Cannot rename to 'einführung' in .*book/a.kob: a label after '#' is ASCII letters"),
    ("fig.1", "Cannot rename to 'fig.1' in .*book/a.kob: (a label after|the body of)"),
    ("two words", "Cannot rename to 'two words' in .*book/a.kob: (a label after|the body of)"),
    ("second", r"Section \"Second\" in .*book/a.kob \(line 9\) already declares it"),
    ("fig", r"Figure in .*book/b.kob \(line 10\) already declares it"),
    ("", "The new name is empty"),
])
def test_a_name_that_cannot_stand_everywhere_is_refused_with_no_edit(book, new_name, reason):
    for name in ("value", "body"):
        with pytest.raises(kobuan.RequestRefused, match=reason):
            book.analyzer.rename(kobuan.RenameParams(book.doc("book/a.kob"), book.position("book/a.kob", name),
                                                     new_name))


# Names a writer may try: most cannot stand after "#" or in a YAML value.
ALPHABET = list("abcXYZ019-_") + [" ", ".", ":", "#", "@", '"', "'", "ü", "😀", "%", "[", "{", ",", "\\", "!", "&"]


def test_a_rename_never_changes_how_a_document_reads(book):
    """Property: a rename that goes through gives documents whose highlighting,
    folding and diagnostics are those of the same documents before it, and
    whose every place of the label then names the new one."""
    generator = random.Random(14)
    names = ["".join(generator.choice(ALPHABET) for _ in range(generator.randint(1, 6))) for _ in range(60)]
    # Names of the characters that are taken without reading the documents again.
    names += ["".join(generator.choice("abcXYZ019-_") for _ in range(generator.randint(1, 6))) for _ in range(30)]
    names += ["_", "a-", "Z9-_", "true", "Null", "e1", "x-1"]
    texts = {relative: book.workspace.text(relative) for relative in ("book/a.kob", "book/b.kob", "book/sub/c.kob")}

    def reading(relative):
        identifier = book.doc(relative)
        tokens = list(book.analyzer.semantic_tokens(identifier))
        kinds = [tokens[i + 3] for i in range(0, len(tokens), 5)]
        folds = [(r.start_line, r.end_line) for r in book.analyzer.folding_ranges(identifier)]
        return kinds, folds, [d.message for d in book.analyzer.diagnose(identifier)]

    before = {relative: reading(relative) for relative in texts}
    accepted = 0
    for new_name in names:
        params = kobuan.RenameParams(book.doc("book/a.kob"), book.position("book/a.kob", "value"), new_name)
        try:
            edit = book.analyzer.rename(params)
        except kobuan.RequestRefused:
            continue
        accepted += 1
        for relative, text in texts.items():
            edits = edit.changes.get(book.workspace.uri(relative), [])
            renamed = apply_edits(text, edits)
            book.analyzer.document_did_change(book.doc(relative), renamed)
            assert reading(relative) == before[relative], (new_name, relative)
        moved = references(book, "book/a.kob", "value", True)
        assert len(moved) == len(edit_places(edit)), new_name
        for relative, text in texts.items():
            book.analyzer.document_did_change(book.doc(relative), text)
    assert accepted > 0


def edit_places(edit) -> list:
    return [e for edits in edit.changes.values() for e in edits]


def apply_edits(text: str, edits) -> str:
    """The text with the edits applied; positions are UTF-16 as the protocol counts them."""
    lines = text.split("\n")
    for e in sorted(edits, key=lambda e: (e.range.start.line, e.range.start.character), reverse=True):
        line = lines[e.range.start.line].encode("utf-16-le")
        start, end = e.range.start.character * 2, e.range.end.character * 2
        lines[e.range.start.line] = (line[:start] + e.new_text.encode("utf-16-le") + line[end:]).decode("utf-16-le")
    return "\n".join(lines)


def test_rename_groups_the_edits_under_each_documents_uri(book):
    edit = book.analyzer.rename(kobuan.RenameParams(book.doc("book/a.kob"), book.position("book/a.kob", "value"),
                                                    "outline"))
    changes = {uri: [(span(text_edit.range), text_edit.new_text) for text_edit in edits]
               for uri, edits in edit.changes.items()}
    expected: dict[str, list] = {}
    declaration = located(book, "book/a.kob", [book.workspace.marks["book/a.kob"].range("decl")])
    for uri, span_ in declaration + referring(book):
        expected.setdefault(uri, []).append((span_, "outline"))
    assert changes == expected


# A field whose key no reference names: no declaration, and nothing refers to
# it. A key that only the hash shorthand's own references name: no
# declaration either, but the search still finds the "#" labels.
SHORTHAND_ONLY_DIALECT = TEST_DIALECT.replace(
    "  hash:\n    description: A numbered reference.\n    references:\n      - meta_key: label\n",
    "  hash:\n    description: A numbered reference.\n    references:\n      - meta_key: tag\n")
UNREFERENCED = {
    "a.kob": (
        ".Section Figures\n"
        "  label: figures\n"
        "  tag: $tag^figs\n"
        "\n"
        "The \"figures\"#$hash[[figs]] and \"they\"@figs and .ref:figs here.\n"
        "\n"
        "\n"
        ".Figure:\n"
        "  label: fig\n"
        "  caption: $caption^figs\n"
        "\n"
        "  A picture.\n"
    ),
}


def test_a_key_that_no_reference_names_gives_no_declaration(load, tmp_path):
    assert SHORTHAND_ONLY_DIALECT != TEST_DIALECT
    dialect = tmp_path / "shorthand-only.yaml"
    dialect.write_text(SHORTHAND_ONLY_DIALECT, encoding="utf-8")
    loaded = load(UNREFERENCED, dialect)
    uri = loaded.workspace.uri("a.kob")
    for include_declaration in (True, False):
        assert references(loaded, "a.kob", "caption", include_declaration) == []
        assert references(loaded, "a.kob", "tag", include_declaration) == \
            [(uri, loaded.workspace.marks["a.kob"].range("hash"))]


def test_requests_for_documents_no_project_holds_give_empty_results(book, tmp_path):
    outside = tmp_path / "outside.kob"
    outside.write_text(".Section Outside\n  label: intro\n", encoding="utf-8")
    identifier = kobuan.TextDocumentIdentifier(outside.as_uri())
    position = kobuan.Position(1, 10)
    assert book.analyzer.references(kobuan.ReferenceParams(identifier, position, True)) == []
    assert book.analyzer.rename(kobuan.RenameParams(identifier, position, "outline")).changes == {}

    fresh = kobuan.KobuAnalyzer()
    assert fresh.references(kobuan.ReferenceParams(book.doc("book/a.kob"), position, True)) == []

    not_a_file = kobuan.TextDocumentIdentifier("untitled:a.kob")
    with pytest.raises(ValueError, match="URI does not start with 'file://'"):
        book.analyzer.references(kobuan.ReferenceParams(not_a_file, position, True))
    with pytest.raises(ValueError, match="URI does not start with 'file://'"):
        book.analyzer.rename(kobuan.RenameParams(not_a_file, position, "outline"))


def test_no_position_makes_references_or_rename_fail(workspace, test_dialect):
    """Every position of every document, and some past their ends; in a
    fresh interpreter, so that a crash fails this test alone."""
    sweep_positions(workspace(BOOK).root, test_dialect, """
        found = analyzer.references(kobuan.ReferenceParams(identifier, position, True))
        edit = analyzer.rename(kobuan.RenameParams(identifier, position, "x"))
        assert len(found) == sum(map(len, edit.changes.values()))
    """)
