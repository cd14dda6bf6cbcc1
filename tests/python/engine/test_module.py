"""The Python surface of the module kobuan: classes and their constructors,
properties that are views or copies, enumerations, and errors crossing the
boundary."""

import gc

import pytest

from support import kobuan

CLASSES = [
    "KobuAnalyzer", "Position", "Range", "Location", "CompletionTriggerKind", "TextDocumentIdentifier",
    "TextDocumentPositionParams", "DefinitionParams", "CompletionContext", "CompletionParams", "CompletionItemKind",
    "InsertTextFormat", "CompletionItem", "ReferenceParams", "RenameParams", "TextEdit", "WorkspaceEdit",
    "DiagnosticSeverity", "Diagnostic", "FoldingRange", "CodeAction", "SymbolKind", "DocumentSymbol", "SymbolInformation",
    "DocumentLink", "InlayHint", "CodeLens", "RequestRefused",
    "RequestCancelled",
]

ENUMERATIONS = {
    "CompletionTriggerKind": {"Invoked": 1, "TriggerCharacter": 2, "TriggerForIncompleteCompletions": 3},
    "CompletionItemKind": {"Text": 1, "Field": 5, "Class": 7, "Module": 9, "Value": 12, "Keyword": 14, "Snippet": 15,
                           "Reference": 18, "Struct": 22},
    "InsertTextFormat": {"PlainText": 1, "Snippet": 2},
    "DiagnosticSeverity": {"Error": 1, "Warning": 2, "Information": 3, "Hint": 4},
    "SymbolKind": {"Module": 2, "Object": 19, "Struct": 23},
}


def pos(line, character):
    return kobuan.Position(line, character)


def rng(a, b, c, d):
    return kobuan.Range(pos(a, b), pos(c, d))


def doc(uri="file:///w/a.kob"):
    return kobuan.TextDocumentIdentifier(uri)


def test_the_module_holds_the_classes_in_registration_order_and_the_enumeration_members():
    public = [name for name in vars(kobuan) if not name.startswith("_")]
    assert [name for name in public if isinstance(getattr(kobuan, name), type)] == CLASSES
    members = {member for values in ENUMERATIONS.values() for member in values}
    assert set(public) == set(CLASSES) | members


def test_records_take_their_fields_in_order():
    start, end = pos(1, 2), pos(3, 4)
    assert (start.line, start.character) == (1, 2)
    assert (kobuan.Position(4294967295, 0).line) == 4294967295

    r = kobuan.Range(start, end)
    assert (r.start.line, r.start.character, r.end.line, r.end.character) == (1, 2, 3, 4)
    location = kobuan.Location("file:///w/a.kob", r)
    assert (location.uri, location.range.end.character) == ("file:///w/a.kob", 4)

    params = kobuan.TextDocumentPositionParams(doc(), start)
    assert (params.text_document.uri, params.position.line) == ("file:///w/a.kob", 1)
    definition = kobuan.DefinitionParams(doc(), end)
    assert isinstance(definition, kobuan.TextDocumentPositionParams)
    assert definition.position.line == 3

    context = kobuan.CompletionContext(kobuan.CompletionTriggerKind.TriggerCharacter, ".")
    assert (context.trigger_kind, context.trigger_character) == (kobuan.TriggerCharacter, ".")
    assert kobuan.CompletionContext(kobuan.Invoked, None).trigger_character is None
    assert kobuan.CompletionContext(kobuan.Invoked, "").trigger_character == ""
    completion = kobuan.CompletionParams(doc(), start, context)
    assert completion.context.trigger_character == "."
    assert kobuan.CompletionParams(doc(), start, None).context is None

    edit = kobuan.TextEdit(r, "new")
    assert (edit.new_text, edit.range.start.character) == ("new", 2)
    diagnostic = kobuan.Diagnostic(r, "Syntax error", "source", kobuan.DiagnosticSeverity.Warning)
    assert (diagnostic.message, diagnostic.source, diagnostic.severity) == ("Syntax error", "source", kobuan.Warning)


def test_reference_and_rename_params_keep_their_own_field_out_of_python():
    references = kobuan.ReferenceParams(doc(), pos(0, 1), True)
    rename = kobuan.RenameParams(doc(), pos(0, 1), "new")
    assert isinstance(references, kobuan.TextDocumentPositionParams)
    assert references.position.character == rename.position.character == 1
    assert not hasattr(references, "include_declaration")
    assert not hasattr(rename, "new_name")


def test_a_completion_item_takes_keywords_and_defaults_to_none():
    bare = kobuan.CompletionItem("label")
    assert (bare.label, bare.kind, bare.insertTextFormat, bare.insertText) == ("label", None, None, None)
    text_only = kobuan.CompletionItem("label", insertText="text")
    assert (text_only.kind, text_only.insertTextFormat, text_only.insertText) == (None, None, "text")
    full = kobuan.CompletionItem(label="x", kind=kobuan.CompletionItemKind.Snippet,
                                 insertTextFormat=kobuan.InsertTextFormat.Snippet, insertText="${1:x}")
    assert (full.kind, full.insertTextFormat) == (kobuan.CompletionItemKind.Snippet, kobuan.InsertTextFormat.Snippet)
    full.kind = None
    assert full.kind is None


@pytest.mark.parametrize(
    "call",
    [
        lambda: kobuan.Position(line=1, character=2),
        lambda: kobuan.Range(start=pos(0, 0), end=pos(0, 0)),
        lambda: kobuan.TextDocumentIdentifier(uri="file:///a.kob"),
        lambda: kobuan.TextEdit(range=rng(0, 0, 0, 0), new_text=""),
        lambda: kobuan.KobuAnalyzer().load_workspace(rootUri="file:///nowhere"),
        lambda: kobuan.KobuAnalyzer().diagnose(identifier=doc()),
        lambda: kobuan.KobuAnalyzer().document_did_change(doc(), text=""),
    ],
    ids=["Position", "Range", "TextDocumentIdentifier", "TextEdit", "load_workspace", "diagnose",
         "document_did_change"],
)
def test_parameters_are_positional_only(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()


@pytest.mark.parametrize(
    "call",
    [
        lambda: kobuan.Position(-1, 0),
        lambda: kobuan.Position(0, 4294967296),
        lambda: setattr(pos(0, 0), "line", -1),
        lambda: kobuan.CompletionContext(1, None),
        lambda: kobuan.Diagnostic(rng(0, 0, 0, 0), "m", "s", 1),
        lambda: kobuan.CompletionItem("x", kind=kobuan.InsertTextFormat.Snippet),
        lambda: kobuan.CompletionItem("x", kind=15),
        lambda: kobuan.KobuAnalyzer().diagnose("file:///a.kob"),
        lambda: kobuan.KobuAnalyzer().rename_files([("file:///a.kob",)]),
        lambda: kobuan.KobuAnalyzer().did_delete_files("file:///a.kob"),
    ],
    ids=["negative", "over-32-bits", "negative-property", "int-as-enum", "int-as-severity", "other-enum",
         "int-as-kind", "str-as-record", "short-pair", "str-as-list"],
)
def test_values_of_the_wrong_type_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_folding_range_has_no_constructor():
    with pytest.raises(TypeError, match="No constructor defined!"):
        kobuan.FoldingRange()


def test_instances_take_no_further_attributes():
    with pytest.raises(AttributeError):
        pos(0, 0).column = 1
    with pytest.raises(AttributeError):
        kobuan.KobuAnalyzer().cache = {}


def test_record_properties_are_views_that_write_through_and_keep_their_owner():
    r = rng(0, 1, 2, 3)
    end = r.end
    end.character = 9
    assert r.end.character == 9

    location = kobuan.Location("file:///w/a.kob", r)
    view = location.range.start
    del location
    gc.collect()
    view.line = 5
    assert view.line == 5

    params = kobuan.CompletionParams(doc(), pos(0, 0), kobuan.CompletionContext(kobuan.Invoked, None))
    params.context.trigger_character = ":"
    params.position.line = 7
    params.text_document.uri = "file:///w/b.kob"
    assert (params.context.trigger_character, params.position.line, params.text_document.uri) == (
        ":", 7, "file:///w/b.kob")


def test_assigning_a_property_copies_the_value_in():
    r = rng(0, 0, 0, 0)
    start = pos(4, 4)
    r.start = start
    start.line = 8
    assert r.start.line == 4

    params = kobuan.CompletionParams(doc(), pos(0, 0), None)
    context = kobuan.CompletionContext(kobuan.TriggerCharacter, "#")
    params.context = context
    context.trigger_character = "@"
    assert params.context.trigger_character == "#"
    params.context = None
    assert params.context is None


def test_workspace_edit_changes_are_a_copy():
    edit = kobuan.WorkspaceEdit()
    assert edit.changes == {}
    edit.changes["file:///w/a.kob"] = [kobuan.TextEdit(rng(0, 0, 0, 1), "x")]
    assert edit.changes == {}

    edit.add_change("file:///w/a.kob", kobuan.TextEdit(rng(0, 0, 0, 1), "first"))
    edit.add_change("file:///w/b.kob", kobuan.TextEdit(rng(1, 0, 1, 1), "other"))
    edit.add_change("file:///w/a.kob", kobuan.TextEdit(rng(2, 0, 2, 1), "second"))
    changes = edit.changes
    assert sorted(changes) == ["file:///w/a.kob", "file:///w/b.kob"]
    assert [e.new_text for e in changes["file:///w/a.kob"]] == ["first", "second"]

    changes["file:///w/a.kob"].clear()
    changes["file:///w/b.kob"][0].new_text = "changed"
    assert [e.new_text for e in edit.changes["file:///w/a.kob"]] == ["first", "second"]
    assert edit.changes["file:///w/b.kob"][0].new_text == "other"

    edit.changes = {"file:///w/c.kob": [kobuan.TextEdit(rng(0, 0, 0, 0), "c")]}
    assert list(edit.changes) == ["file:///w/c.kob"]


@pytest.mark.parametrize("enumeration", ENUMERATIONS)
def test_enumerations_have_their_members_and_values(enumeration):
    cls = getattr(kobuan, enumeration)
    assert {name: member.value for name, member in cls.__members__.items()} == ENUMERATIONS[enumeration]
    for name, value in ENUMERATIONS[enumeration].items():
        member = getattr(cls, name)
        assert (member.name, int(member), cls(value)) == (name, value, member)
        assert hash(member) == hash(cls(value))


def test_module_level_members_and_the_snippet_clash():
    assert kobuan.Invoked == kobuan.CompletionTriggerKind.Invoked
    assert kobuan.Error == kobuan.DiagnosticSeverity.Error
    assert kobuan.Text == kobuan.CompletionItemKind.Text
    # Both CompletionItemKind and InsertTextFormat have a Snippet; the later
    # registration wins the module-level name.
    assert kobuan.Snippet == kobuan.InsertTextFormat.Snippet
    assert int(kobuan.Snippet) == 2
    assert kobuan.CompletionItemKind.Snippet != kobuan.InsertTextFormat.Snippet
    assert int(kobuan.CompletionItemKind.Snippet) == 15


def test_enumerations_are_not_arithmetic():
    with pytest.raises(TypeError):
        kobuan.DiagnosticSeverity.Error + 1
    with pytest.raises(TypeError):
        kobuan.DiagnosticSeverity.Error | kobuan.DiagnosticSeverity.Hint


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda a: a.load_workspace("/plain/path"), ValueError, "^URI does not start with 'file://'$"),
        (lambda a: a.load_workspace("FILE:///x"), ValueError, "^URI does not start with 'file://'$"),
        (lambda a: a.diagnose(kobuan.TextDocumentIdentifier("file:/x.kob")), ValueError,
         "^URI does not start with 'file://'$"),
        (lambda a: a.diagnose(kobuan.TextDocumentIdentifier("file:///x%zz.kob")), ValueError, ""),
        (lambda a: a.load_workspace("file:///nowhere/at/all"), RuntimeError, "nowhere/at/all"),
        (lambda a: a.set_dialect("/nowhere/dialect.yaml"), RuntimeError, ""),
    ],
    ids=["plain-path", "upper-case-scheme", "one-slash", "bad-escape", "missing-root", "missing-dialect"],
)
def test_engine_errors_become_python_exceptions(call, error, message):
    with pytest.raises(error, match=message):
        call(kobuan.KobuAnalyzer())


def test_a_failed_call_leaves_the_analyzer_usable(load):
    loaded = load({"a.kob": ".Section A\n  label: a\n"})
    with pytest.raises(RuntimeError):
        loaded.analyzer.load_workspace("file:///nowhere/at/all")
    assert loaded.analyzer.folding_ranges(loaded.doc("a.kob"))


def test_results_are_new_objects(load):
    loaded = load({"a.kob": ".S A\n\nx .b:x y\n"})
    first = loaded.analyzer.diagnose(loaded.doc("a.kob"))
    assert first
    first[0].range.start.line = 99
    first[0].message = "changed"
    second = loaded.analyzer.diagnose(loaded.doc("a.kob"))
    assert (second[0].range.start.line, second[0].message) != (99, "changed")


def test_subclass_records_are_accepted_where_the_base_is_expected(load):
    loaded = load({"a.kob": ".Sec^tion A\n  label: a\n"})
    as_base = loaded.analyzer.hover(loaded.at("a.kob"))
    as_definition = loaded.analyzer.hover(kobuan.DefinitionParams(loaded.doc("a.kob"), loaded.position("a.kob")))
    assert as_base == as_definition
    assert "A section of the document." in as_base
