"""Completion, end to end: the include snippet and the dialect's types after
"." at a line start, the values a short inner environment type may refer to
after ":", the shorthands' values after "#" and "@", and a meta block's
fields and values; whether a trigger character was typed, completion was
invoked, or the writer went on typing after the trigger."""

import os

import pytest

from support import kobuan, span, sweep_positions

# One project: d.kob, a.kob beside it and sub/b.kob. The labels, in the
# order the engine lists them (documents by path, meta blocks in document
# order), each once: intro, thm and fig in a.kob, "d label" (quotes kept) in
# d.kob; intro again in sub/b.kob is not offered twice.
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
LABELS = ["intro", "thm", "fig", '"d label"']


def trigger(character: str, kind=kobuan.CompletionTriggerKind.TriggerCharacter) -> "kobuan.CompletionContext":
    return kobuan.CompletionContext(kind, character)


def complete(loaded, relative: str, position, context) -> list:
    if not isinstance(position, kobuan.Position):
        position = kobuan.Position(*position)
    return loaded.analyzer.complete(kobuan.CompletionParams(loaded.doc(relative), position, context))


def labels(items) -> list[str]:
    assert all((item.kind, item.insertTextFormat, item.insertText) == (kobuan.CompletionItemKind.Reference, None, None)
               for item in items)
    assert all(item.text_edit.new_text == item.label for item in items)
    return [item.label for item in items]


@pytest.fixture
def project(load):
    return load(PROJECT)


@pytest.mark.parametrize("relative, choices", [
    ("d.kob", "a.kob,sub/b.kob"),
    ("sub/b.kob", "../a.kob,../d.kob"),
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
    assert [item.insertText for item in items] == [r"include ${1|a\,b.kob,c\|d.kob,e\\f.kob|}"]


def test_a_file_name_that_is_not_utf8_is_left_out_of_the_choices(load, tmp_path):
    # No UTF-8 document can name it; its label with a bad byte still reaches
    # Python as a string.
    loaded = load({"d.kob": ".Section D\n  label: d\n\nSee .ref:\n", "e.kob": ""})
    (loaded.workspace.root / os.fsdecode(b"caf\xe9.kob")).write_bytes(b".Section C\n  label: caf\xe9\n")
    loaded.analyzer.load_workspace(loaded.workspace.root.resolve().as_uri())
    items = complete(loaded, "d.kob", (2, 0), trigger("."))
    # The document itself is no choice either.
    assert [item.insertText for item in items] == ["include ${1|e.kob|}"]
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
    kobuan.CompletionContext(kobuan.CompletionTriggerKind.TriggerForIncompleteCompletions, "#"),
    None,
], ids=["invoked", "incomplete", "no-context"])
def test_without_a_trigger_character_the_text_before_the_cursor_decides(project, context):
    assert labels(complete(project, "d.kob", project.position("d.kob", "ref"), context)) == LABELS
    assert labels(complete(project, "d.kob", project.position("d.kob", "eqref"), context)) == ["thm", "fig"]
    # Nothing before the cursor asks for anything.
    assert complete(project, "d.kob", (0, 0), context) == []
    assert complete(project, "d.kob", project.position("d.kob", "paragraph"), context) == []


@pytest.mark.parametrize("context", [
    trigger("x"),
    trigger(""),
    trigger(".:"),
    kobuan.CompletionContext(kobuan.CompletionTriggerKind.TriggerCharacter, None),
], ids=["other", "empty", "two", "none"])
def test_other_trigger_characters_get_nothing(project, context):
    for position in (project.position("d.kob", "ref"), (0, 0)):
        assert complete(project, "d.kob", position, context) == []


TYPING = {
    "Kobfile": "",
    "a.kob": (
        ".Section A\n"
        "  label: intro\n"
        "\n"
        "\n"
        ".Section B\n"
        "  label: second\n"
        "\n"
        "\n"
        ".Theorem:\n"
        "  label: thm\n"
        "\n"
        "  A statement.\n"
    ),
    "t.kob": (
        ".Section T\n"
        "  label: t\n"
        "\n"
        "See .ref:$ref[[se]]$refEnd^ and \"x\"#$hash[[in]]$hashEnd^ and \"y\"@$at[[]]$atEnd^ there.\n"
        "\n"
        "\n"
        ".$type[[Sec]]$typeEnd^\n"
    ),
}


@pytest.mark.parametrize("name, expected", [
    ("ref", ["intro", "second", "thm", "t"]),
    ("hash", ["intro", "second", "thm", "t"]),
    ("at", ["intro", "second", "thm", "t"]),
])
@pytest.mark.parametrize("context", [None, kobuan.CompletionContext(kobuan.CompletionTriggerKind.Invoked, None)],
                         ids=["no-context", "invoked"])
def test_typing_past_a_trigger_replaces_what_was_typed(load, name, expected, context):
    loaded = load(TYPING)
    marks = loaded.workspace.marks["t.kob"]
    items = complete(loaded, "t.kob", marks.point(name + "End"), context)
    # Every client filters by what was typed; the engine offers every value.
    assert labels(items) == expected
    assert {span(item.text_edit.range) for item in items} == {marks.range(name)}
    details = {item.label: item.detail for item in items}
    assert details["intro"] == "Section A — a.kob"
    assert details["thm"] == "Theorem — a.kob"


def test_a_dot_at_a_line_start_offers_includes_and_the_dialects_types(load, test_dialect):
    import yaml
    loaded = load(TYPING)
    marks = loaded.workspace.marks["t.kob"]
    items = complete(loaded, "t.kob", marks.point("typeEnd"), None)
    dialect = yaml.safe_load(test_dialect.read_text(encoding="utf-8"))
    expected = ["include"] + [part["name"] for part in dialect["document_parts"]] + \
        [kobject["name"] for kobject in dialect.get("kobjects", [])] + [env["name"] for env in dialect["environments"]]
    assert [item.filter_text or item.label for item in items] == expected
    include = items[0]
    assert include.text_edit.new_text == "include ${1|a.kob|}"
    assert {span(item.text_edit.range) for item in items} == {marks.range("type")}
    kinds = {item.label: (item.kind, item.text_edit.new_text) for item in items}
    assert kinds["Section"] == (kobuan.CompletionItemKind.Class, "Section ")
    assert kinds[dialect["environments"][0]["name"]][0] == kobuan.CompletionItemKind.Keyword


META = {
    "Kobfile": "",
    "m.kob": (
        ".Section M\n"
        "  label: m\n"
        "  $field[[l]]$fieldEnd^\n"
        "\n"
        "Text.\n"
        "\n"
        "\n"
        ".Section N\n"
        "  label: n\n"
        "  see: $value[[]]$valueEnd^\n"
        "\n"
        "Text.\n"
        "\n"
        "\n"
        ".Section O\n"
        "  $fresh^\n"
    ),
}


def test_a_meta_block_offers_its_structures_fields_and_the_values_a_field_refers_to(load, test_dialect):
    import yaml
    loaded = load(META)
    marks = loaded.workspace.marks["m.kob"]
    dialect = yaml.safe_load(test_dialect.read_text(encoding="utf-8"))
    [section] = [part for part in dialect["document_parts"] if part["name"] == "Section"]
    meta = section.get("meta_block", {})
    required = [field["name"] for field in meta.get("required_fields", [])]
    optional = [field["name"] for field in meta.get("optional_fields", [])]

    fresh = complete(loaded, "m.kob", marks.point("fresh"), None)
    assert [item.label for item in fresh] == required + optional
    assert all(item.kind == kobuan.CompletionItemKind.Field for item in fresh)
    assert all(item.text_edit.new_text == item.label + ": " for item in fresh)

    typed = complete(loaded, "m.kob", marks.point("fieldEnd"), None)
    # The label is present already.
    assert [item.label for item in typed] == [name for name in required + optional if name != "label"]
    assert {span(item.text_edit.range) for item in typed} == {marks.range("field")}

    values = complete(loaded, "m.kob", marks.point("valueEnd"), None)
    assert labels(values) == ["m", "n"]
    assert {span(item.text_edit.range) for item in values} == {marks.range("value")}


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
