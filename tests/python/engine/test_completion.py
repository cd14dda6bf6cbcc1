"""Completion, end to end: the include snippet after ".", the values a short
inner environment type may refer to after ":", and the shorthands' values
after "#" and "@"."""

import os

import pytest

from support import kobuan, sweep_positions

# One project: d.kob, a.kob beside it and sub/b.kob. The labels, in the
# order the engine lists them (documents by path, meta blocks in document
# order): intro, thm and fig in a.kob, "d label" (quotes kept) in d.kob, and
# intro again in sub/b.kob.
PROJECT = {
    "Kobfile": "",
    "d.kob": (
        ".Section D\n"
        "  label: \"d label\"\n"
        "  see: intro\n"
        "\n"
        "See .ref:$ref^intro, .eqref:$eqref^thm, .figref:$figref^fig, .emph:$emph^x.\n"
        "$start^.ref:$lineStart^intro starts this line.\n"
        "Text in a .$paragraph^paragraph, just typed .ref:$typed^\n"
    ),
    "a.kob": (
        ".Section A\n"
        "  label: intro\n"
        "\n"
        "Text.\n"
        "\n"
        "\n"
        ".Theorem:\n"
        "  label: thm\n"
        "\n"
        "  A .$kobject^statement.\n"
        "\n"
        "\n"
        ".Figure:\n"
        "  label: fig\n"
        "  caption: A picture\n"
        "\n"
        "  Content.\n"
    ),
    "sub/b.kob": (
        ".Chapter B\n"
        "  label: intro\n"
        "\n"
        "Text.\n"
    ),
}
LABELS = ["intro", "thm", "fig", '"d label"', "intro"]


def trigger(character: str, kind=kobuan.CompletionTriggerKind.TriggerCharacter) -> "kobuan.CompletionContext":
    return kobuan.CompletionContext(kind, character)


def complete(loaded, relative: str, position, context) -> list:
    if not isinstance(position, kobuan.Position):
        position = kobuan.Position(*position)
    return loaded.analyzer.complete(kobuan.CompletionParams(loaded.doc(relative), position, context))


def labels(items) -> list[str]:
    assert all((item.kind, item.insertTextFormat, item.insertText) == (None, None, None) for item in items)
    return [item.label for item in items]


@pytest.fixture
def project(load):
    return load(PROJECT)


@pytest.mark.parametrize("relative, choices", [
    ("d.kob", "a.kob,d.kob,sub/b.kob"),
    ("sub/b.kob", "../a.kob,../d.kob,b.kob"),
])
def test_a_dot_at_the_start_of_a_line_offers_the_include_snippet(project, relative, choices):
    # The editor has sent the text with the dot typed; the cursor is after it.
    project.analyzer.document_did_change(project.doc(relative), "." + "\n" + project.workspace.text(relative))
    items = complete(project, relative, (0, 1), trigger("."))
    assert [(item.label, item.kind, item.insertTextFormat, item.insertText) for item in items] == [
        (".include", kobuan.CompletionItemKind.Snippet, kobuan.InsertTextFormat.Snippet,
         "include ${1|" + choices + "|}"),
    ]


@pytest.mark.parametrize("relative, name", [("d.kob", "paragraph"), ("a.kob", "kobject")])
def test_a_dot_inside_a_block_or_kobject_offers_nothing(project, relative, name):
    assert complete(project, relative, project.position(relative, name), trigger(".")) == []


def test_file_names_are_escaped_in_the_snippets_choices(load):
    loaded = load({"d.kob": ".Section D\n  label: d\n", "a,b.kob": "", "c|d.kob": "", "e\\f.kob": ""})
    items = complete(loaded, "d.kob", (2, 0), trigger("."))
    assert [item.insertText for item in items] == [r"include ${1|a\,b.kob,c\|d.kob,d.kob,e\\f.kob|}"]


def test_a_file_name_that_is_not_utf8_is_left_out_of_the_choices(load, tmp_path):
    # No UTF-8 document can name it; its label with a bad byte still reaches
    # Python as a string.
    loaded = load({"d.kob": ".Section D\n  label: d\n\nSee .ref:\n", "e.kob": ""})
    (loaded.workspace.root / os.fsdecode(b"caf\xe9.kob")).write_bytes(b".Section C\n  label: caf\xe9\n")
    loaded.analyzer.load_workspace(loaded.workspace.root.resolve().as_uri())
    items = complete(loaded, "d.kob", (2, 0), trigger("."))
    assert [item.insertText for item in items] == ["include ${1|d.kob,e.kob|}"]
    assert "d" in labels(complete(loaded, "d.kob", (3, 9), trigger(":")))


@pytest.mark.parametrize("name, expected", [
    ("ref", LABELS),
    ("lineStart", LABELS),
    ("typed", LABELS),
    ("eqref", ["thm", "fig"]),
    ("figref", ["fig"]),
    ("emph", []),
])
def test_a_colon_after_a_short_inner_environment_type_offers_its_values(project, name, expected):
    assert labels(complete(project, "d.kob", project.position("d.kob", name), trigger(":"))) == expected


@pytest.mark.parametrize("column", [0, 1])
def test_a_colon_in_the_first_two_columns_offers_nothing(project, column):
    # The line starts with a short inner environment, its type in columns 1 to 3.
    line, _ = project.workspace.marks["d.kob"].point("start")
    assert complete(project, "d.kob", (line, column), trigger(":")) == []


@pytest.mark.parametrize("character", ["#", "@"])
def test_a_shorthand_offers_every_label_wherever_the_cursor_is(project, character):
    for relative, position in [("d.kob", project.position("d.kob", "ref")), ("sub/b.kob", (0, 0))]:
        assert labels(complete(project, relative, position, trigger(character))) == LABELS


@pytest.mark.parametrize("context", [
    kobuan.CompletionContext(kobuan.CompletionTriggerKind.Invoked, None),
    kobuan.CompletionContext(kobuan.CompletionTriggerKind.Invoked, "."),
    kobuan.CompletionContext(kobuan.CompletionTriggerKind.TriggerForIncompleteCompletions, "#"),
    trigger("x"),
    trigger(""),
    trigger(".:"),
    kobuan.CompletionContext(kobuan.CompletionTriggerKind.TriggerCharacter, None),
    None,
], ids=["invoked", "invoked-dot", "incomplete", "other", "empty", "two", "none", "no-context"])
def test_other_requests_get_nothing(project, context):
    # Typed there, ":", "#", "@" and "." would each offer something.
    for position in (project.position("d.kob", "ref"), (0, 0)):
        assert complete(project, "d.kob", position, context) == []


@pytest.mark.parametrize("character", [".", ":", "#", "@"])
def test_documents_no_project_holds_get_nothing(project, tmp_path, character):
    outside = tmp_path / "outside.kob"
    outside.write_text(".Section O\n  label: o\n\nSee .ref:o here.\n", encoding="utf-8")
    params = kobuan.CompletionParams(kobuan.TextDocumentIdentifier(outside.as_uri()), kobuan.Position(3, 9),
                                     trigger(character))
    assert project.analyzer.complete(params) == []
    assert kobuan.KobuAnalyzer().complete(params) == []
    params.text_document = kobuan.TextDocumentIdentifier("untitled:outside.kob")
    with pytest.raises(ValueError, match="URI does not start with 'file://'"):
        project.analyzer.complete(params)


def test_no_position_makes_completion_fail(workspace, test_dialect):
    """Every trigger at every position of every document, and some past
    their ends; in a fresh interpreter, so that a crash fails this test alone."""
    sweep_positions(workspace(PROJECT).root, test_dialect, """
        for trigger in ".:#@":
            context = kobuan.CompletionContext(kobuan.TriggerCharacter, trigger)
            analyzer.complete(kobuan.CompletionParams(identifier, position, context))
    """)
