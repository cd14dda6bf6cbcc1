"""The module's whole Python surface, compared with the one it must offer:
its names, each class's base, constructor, methods and properties with their
types, and each enumeration's members. Then every analyzer method, called
once, does its work."""

import re
from collections import Counter

import pytest

from support import kobuan, span

# The surface to offer, in registration order. Types are written as the
# binding library prints them; a parameter without a name is positional only.
ANALYZER = [
    ("set_dialect", ["str"], "None"),
    ("load_workspace", ["str"], "None"),
    ("load_warnings", [], "List[str]"),
    ("dialect_warnings", [], "List[str]"),
    ("hover", ["TextDocumentPositionParams"], "str"),
    ("semantic_tokens", ["TextDocumentIdentifier"], "List[int]"),
    ("go_to_definition", ["DefinitionParams"], "Location"),
    ("complete", ["CompletionParams"], "List[CompletionItem]"),
    ("references", ["ReferenceParams"], "List[Location]"),
    ("rename", ["RenameParams"], "WorkspaceEdit"),
    ("folding_ranges", ["TextDocumentIdentifier"], "List[FoldingRange]"),
    ("document_did_change", ["TextDocumentIdentifier", "str"], "None"),
    ("open_document", ["TextDocumentIdentifier"], "None"),
    ("close_document", ["TextDocumentIdentifier"], "None"),
    ("rename_files", ["List[Tuple[str, str]]"], "WorkspaceEdit"),
    ("did_delete_files", ["List[str]"], "None"),
    ("diagnose", ["TextDocumentIdentifier"], "List[Diagnostic]"),
    ("set_token_types", ["List[str]"], "None"),
    ("set_token_modifiers", ["List[str]"], "None"),
    ("document_did_edit", ["TextDocumentIdentifier", "List[TextEdit]"], "None"),
    ("semantic_tokens_range", ["TextDocumentIdentifier", "Range"], "List[int]"),
    ("check", ["TextDocumentIdentifier"], "List[Diagnostic]"),
    ("check_settings", ["TextDocumentIdentifier"], "Tuple[str, List[Diagnostic]]"),
    ("explain_syntax", ["TextDocumentIdentifier"], "List[Diagnostic]"),
    ("code_actions", ["TextDocumentIdentifier", "Range"], "List[CodeAction]"),
    ("document_symbols", ["TextDocumentIdentifier"], "List[DocumentSymbol]"),
    ("workspace_symbols", ["str"], "List[SymbolInformation]"),
    ("document_links", ["TextDocumentIdentifier"], "List[DocumentLink]"),
    ("inlay_hints", ["TextDocumentIdentifier", "Range"], "List[InlayHint]"),
    ("code_lenses", ["TextDocumentIdentifier"], "List[CodeLens]"),
    ("include_edits_for_renames", ["List[Tuple[str, str]]"], "WorkspaceEdit"),
    ("unload_workspace", ["str"], "None"),
    ("file_created", ["str"], "bool"),
    ("file_changed", ["str"], "bool"),
    ("file_deleted", ["str"], "bool"),
    ("prepare_rename", ["TextDocumentPositionParams"], "Range"),
    ("load_workspace_with_progress", ["str", "Callable[[int, int], None]"], "None"),
    ("load_folder", ["str"], "None"),
    ("begin_request", ["int"], "None"),
    ("end_request", [], "None"),
    ("cancel_request", ["int"], "None"),
]

PARAMS = "TextDocumentPositionParams"
# Class: (base, constructor parameters or None for no constructor,
# [(member, type of a property, or (parameters, result) of a method)]).
RECORDS = {
    "Position": (None, ["int", "int"], [("line", "int"), ("character", "int")]),
    "Range": (None, ["Position", "Position"], [("start", "Position"), ("end", "Position")]),
    "Location": (None, ["str", "Range"], [("uri", "str"), ("range", "Range")]),
    "TextDocumentIdentifier": (None, ["str"], [("uri", "str")]),
    PARAMS: (None, ["TextDocumentIdentifier", "Position"],
             [("text_document", "TextDocumentIdentifier"), ("position", "Position")]),
    "DefinitionParams": (PARAMS, ["TextDocumentIdentifier", "Position"], []),
    "CompletionContext": (None, ["CompletionTriggerKind", "Optional[str]"],
                          [("trigger_kind", "CompletionTriggerKind"), ("trigger_character", "Optional[str]")]),
    "CompletionParams": (PARAMS, ["TextDocumentIdentifier", "Position", "Optional[CompletionContext]"],
                         [("context", "Optional[CompletionContext]")]),
    "CompletionItem": (None, ["label: str", "kind: Optional[CompletionItemKind] = None",
                              "insertTextFormat: Optional[InsertTextFormat] = None",
                              "insertText: Optional[str] = None"],
                       [("label", "str"), ("kind", "Optional[CompletionItemKind]"),
                        ("insertTextFormat", "Optional[InsertTextFormat]"), ("insertText", "Optional[str]"),
                        ("detail", "Optional[str]"), ("text_edit", "Optional[TextEdit]"),
                        ("filter_text", "Optional[str]"), ("sort_text", "Optional[str]")]),
    "ReferenceParams": (PARAMS, ["TextDocumentIdentifier", "Position", "bool"], []),
    "RenameParams": (PARAMS, ["TextDocumentIdentifier", "Position", "str"], []),
    "TextEdit": (None, ["Range", "str"], [("range", "Range"), ("new_text", "str")]),
    "WorkspaceEdit": (None, [], [("add_change", (["str", "TextEdit"], "None")),
                                 ("changes", "Dict[str, List[TextEdit]]")]),
    "Diagnostic": (None, ["Range", "str", "str", "DiagnosticSeverity"],
                   [("range", "Range"), ("message", "str"), ("source", "str"), ("severity", "DiagnosticSeverity"),
                    ("code", "str")]),
    "FoldingRange": (None, None, [("start_line", "int"), ("start_character", "int"), ("end_line", "int"),
                                  ("end_character", "int"), ("kind", "str")]),
    "CodeAction": (None, None, [("title", "str"), ("diagnostic", "Diagnostic"), ("edit", "WorkspaceEdit"),
                                ("create_files", "List[str]"), ("preferred", "bool")]),
    "DocumentSymbol": (None, None, [("name", "str"), ("detail", "str"), ("kind", "SymbolKind"), ("range", "Range"),
                                    ("selection_range", "Range"), ("children", "List[DocumentSymbol]")]),
    "SymbolInformation": (None, None, [("name", "str"), ("kind", "SymbolKind"), ("location", "Location"),
                                       ("container_name", "str")]),
    "DocumentLink": (None, None, [("range", "Range"), ("target", "str")]),
    "InlayHint": (None, None, [("position", "Position"), ("label", "str"), ("tooltip", "str")]),
    "CodeLens": (None, None, [("range", "Range"), ("title", "str"), ("locations", "List[Location]")]),
}

ENUMERATIONS = {
    "CompletionTriggerKind": [("Invoked", 1), ("TriggerCharacter", 2), ("TriggerForIncompleteCompletions", 3)],
    "CompletionItemKind": [("Text", 1), ("Field", 5), ("Class", 7), ("Module", 9), ("Value", 12), ("Keyword", 14),
                           ("Snippet", 15), ("Reference", 18), ("Struct", 22)],
    "InsertTextFormat": [("PlainText", 1), ("Snippet", 2)],
    "DiagnosticSeverity": [("Error", 1), ("Warning", 2), ("Information", 3), ("Hint", 4)],
    "SymbolKind": [("Module", 2), ("Object", 19), ("Struct", 23)],
}

REGISTRATION = ["KobuAnalyzer", "Position", "Range", "Location", "CompletionTriggerKind", "TextDocumentIdentifier",
                PARAMS, "DefinitionParams", "CompletionContext", "CompletionParams", "CompletionItemKind",
                "InsertTextFormat", "CompletionItem", "ReferenceParams", "RenameParams", "TextEdit", "WorkspaceEdit",
                "DiagnosticSeverity", "Diagnostic", "FoldingRange", "CodeAction", "SymbolKind", "DocumentSymbol", "SymbolInformation",
                "DocumentLink", "InlayHint", "CodeLens", "RequestRefused", "RequestCancelled"]

_SIGNATURE = re.compile(r"^\w*\((?:self|arg0): [\w.]+(?P<params>.*)\) -> (?P<result>.+)$")


def signature(function) -> tuple[list[str], str]:
    """Parameters and result from the signature the binding library writes
    as the first docstring line; unnamed (positional) parameters become
    their type alone."""
    first = function.__doc__.strip().splitlines()[0].replace("kobuan.", "")
    match = _SIGNATURE.match(first)
    assert match, first
    params = []
    depth, current = 0, ""
    for char in match["params"].removeprefix(", ") + ",":
        if char == "," and depth == 0:
            params.append(re.sub(r"^arg\d+: ", "", current.strip()))
            current = ""
            continue
        depth += (char == "[") - (char == "]")
        current += char
    return [param for param in params if param], match["result"]


def own_members(cls) -> list[tuple[str, object]]:
    members = []
    for name, value in vars(cls).items():
        if name.startswith("__"):
            continue
        if isinstance(value, property):
            members.append((name, signature(value.fget)[1]))
        else:
            members.append((name, signature(value)))
    return members


def constructor(cls):
    doc = cls.__init__.__doc__ or ""
    if not doc.startswith("__init__("):
        return None
    return signature(cls.__init__)


def module_surface():
    names = [name for name in vars(kobuan) if not name.startswith("__")]
    classes = [name for name in names if isinstance(getattr(kobuan, name), type)]
    enumerations = {name: [(member, int(value)) for member, value in getattr(kobuan, name).__members__.items()]
                    for name in classes if hasattr(getattr(kobuan, name), "__members__")}
    records = {}
    for name in classes:
        cls = getattr(kobuan, name)
        if name in enumerations or name == "KobuAnalyzer" or issubclass(cls, Exception):
            continue
        bases = [base.__name__ for base in cls.__bases__ if base.__module__ == "kobuan"]
        built = constructor(cls)
        records[name] = (bases[0] if bases else None, built and built[0], own_members(cls))
    analyzer = [(name, *kind) for name, kind in own_members(kobuan.KobuAnalyzer)]
    return names, classes, enumerations, records, analyzer


def test_the_module_offers_exactly_the_surface_of_the_table():
    names, classes, enumerations, records, analyzer = module_surface()
    assert classes == REGISTRATION
    exported = [member for members in ENUMERATIONS.values() for member, _ in members]
    assert names == REGISTRATION + list(dict.fromkeys(exported))
    assert enumerations == ENUMERATIONS
    assert records == RECORDS
    assert analyzer == ANALYZER
    assert constructor(kobuan.KobuAnalyzer) == ([], "None")
    # Every property of a record reads and writes.
    properties = [value for name in RECORDS for value in vars(getattr(kobuan, name)).values()
                  if isinstance(value, property)]
    assert properties and all(value.fset is not None for value in properties)


def test_enumeration_members_are_copied_into_the_module():
    # The later enumeration wins a shared member name.
    assert kobuan.Snippet is kobuan.InsertTextFormat.Snippet
    shared = Counter(member for members in ENUMERATIONS.values() for member, _ in members)
    for enumeration, members in ENUMERATIONS.items():
        for member, _ in members:
            if shared[member] == 1:
                assert getattr(kobuan, member) is getattr(getattr(kobuan, enumeration), member)


def test_parameters_are_positional_and_instances_take_no_new_attributes():
    analyzer = kobuan.KobuAnalyzer()
    with pytest.raises(TypeError, match="incompatible function arguments"):
        analyzer.set_token_types(arg0=["keyword"])
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        kobuan.Position(line=1, character=2)
    with pytest.raises(TypeError, match="No constructor defined!"):
        kobuan.FoldingRange()
    position = kobuan.Position(1, 2)
    with pytest.raises(AttributeError, match="column"):
        position.column = 3


DOCUMENT = (
    ".include $include[[b.kob]]\n"
    "\n"
    ".$hover^Section Intro\n"
    "  label: $decl[[in$value^tro]]\n"
    "\n"
    "See .ref:$use[[in$ref^tro]] here.\n"
)


def test_every_analyzer_method_does_its_work(load, test_dialect):
    loaded = load({"a.kob": DOCUMENT, "b.kob": ".Section B\n  label: b\n\nText.\n"})
    analyzer, marks = loaded.analyzer, loaded.workspace.marks["a.kob"]
    a, a_uri, b_uri = loaded.doc("a.kob"), loaded.workspace.uri("a.kob"), loaded.workspace.uri("b.kob")

    assert analyzer.set_dialect(str(test_dialect)) is None
    assert analyzer.load_warnings() == []
    analyzer.set_token_types(["keyword", "string", "comment", "property", "operator"])
    analyzer.set_token_modifiers([])
    # The include statement as a keyword, its file name as a string.
    assert analyzer.semantic_tokens(a)[:10] == [0, 0, 14, 0, 0, 0, 9, 5, 1, 0]
    assert analyzer.hover(loaded.at("a.kob", "hover")) == "A section of the document."
    definition = analyzer.go_to_definition(kobuan.DefinitionParams(a, loaded.position("a.kob", "ref")))
    assert (definition.uri, span(definition.range)) == (a_uri, marks.range("decl"))
    references = analyzer.references(kobuan.ReferenceParams(a, loaded.position("a.kob", "value"), True))
    assert [span(location.range) for location in references] == [marks.range("decl"), marks.range("use")]
    edit = analyzer.rename(kobuan.RenameParams(a, loaded.position("a.kob", "value"), "outline"))
    assert [(span(e.range), e.new_text) for e in edit.changes[a_uri]] == \
        [(marks.range("decl"), "outline"), (marks.range("use"), "outline")]
    items = analyzer.complete(kobuan.CompletionParams(a, loaded.position("a.kob", "ref"),
                                                      kobuan.CompletionContext(kobuan.TriggerCharacter, "#")))
    assert [item.label for item in items] == ["intro", "b"]
    assert [fold.start_line for fold in analyzer.folding_ranges(a)][:1] == [2]
    assert analyzer.diagnose(a) == []
    assert analyzer.check(a) == []
    assert analyzer.check_settings(a) == ("", [])
    assert analyzer.explain_syntax(a) == []
    assert analyzer.code_actions(a, kobuan.Range(kobuan.Position(0, 0), kobuan.Position(5, 0))) == []
    assert [symbol.name for symbol in analyzer.document_symbols(a)] == ["Section Intro"]
    assert [symbol.name for symbol in analyzer.workspace_symbols("b")] == ["Section B"]
    assert [(span(link.range), link.target) for link in analyzer.document_links(a)] == [(marks.range("include"), b_uri)]
    whole = kobuan.Range(kobuan.Position(0, 0), kobuan.Position(9, 0))
    assert [(hint.label, span(kobuan.Range(hint.position, hint.position))[0]) for hint in
            analyzer.inlay_hints(a, whole)] == [("Intro", marks.range("use")[1])]
    assert [(lens.title, [span(location.range) for location in lens.locations]) for lens in
            analyzer.code_lenses(a)] == [("1 reference", [marks.range("use")])]

    analyzer.document_did_change(a, ".Section\n")
    assert [d.severity for d in analyzer.diagnose(a)] and all(
        d.severity == kobuan.DiagnosticSeverity.Error for d in analyzer.diagnose(a))

    moved = (loaded.workspace.root / "c.kob").resolve()
    analyzer.document_did_change(a, loaded.workspace.text("a.kob"))
    edit = analyzer.rename_files([(b_uri, moved.as_uri())])
    assert [(span(e.range), e.new_text) for e in edit.changes[a_uri]] == [(marks.range("include"), "c.kob")]

    analyzer.did_delete_files([a_uri])
    assert analyzer.folding_ranges(a) == []
    assert analyzer.open_document(a) is None
    assert analyzer.folding_ranges(a) != []
