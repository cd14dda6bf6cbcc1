"""Renaming documents: every include of the project that pointed at a moved
document is rewritten to its new path, relative to the including document."""

import shutil

import pytest

from support import kobuan, span


def project(root, nested: bool) -> dict[str, str]:
    """A project at the workspace root. sub/a.kob is included from the root,
    from sub/ itself, from a sibling folder and by an absolute path; two
    includes name files that do not exist. With nested, sub/ is a project
    folder of its own too, so that two projects hold sub/a.kob."""
    files = {
        "Kobfile": "",
        "main.kob": (
            ".include $a[[sub/a.kob]]\n"
            ".include missing.kob\n"
            f".include $a[[{root / 'sub' / 'a.kob'}]]\n"
            ".include $s[[sib/s.kob]]\n"
            "\n"
            ".Section Main\n"
            "  label: main\n"
            "\n"
            "Text.\n"
        ),
        "sub/a.kob": (
            ".Section A\n"
            "  label: $label^$decl[[a]]\n"
            "\n"
            "Text.\n"
        ),
        "sub/keep.kob": (
            ".include $a[[a.kob]]\n"
            ".include ../nowhere/gone.kob\n"
            ".include $s[[../sib/s.kob]]\n"
            "\n"
            ".Section Keep\n"
            "  label: keep\n"
            "\n"
            "Text.\n"
        ),
        "sib/s.kob": (
            ".include $a[[../sub/a.kob]]\n"
            "\n"
            ".Section S\n"
            "  label: s\n"
            "  see: $see^$use[[a]]\n"
            "\n"
            "Text.\n"
        ),
    }
    if nested:
        files["sub/Kobfile"] = ""
    return files


def edits_by_uri(edit) -> dict[str, list]:
    return {uri: [(span(text_edit.range), text_edit.new_text) for text_edit in edits]
            for uri, edits in edit.changes.items()}


def move_on_disk(loaded, moves: list[tuple[str, str]]):
    for old, new in moves:
        target = loaded.workspace.path(new)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.move(loaded.workspace.path(old), target)


def rename_files(loaded, moves: list[tuple[str, str]], moved_on_disk: bool):
    """Will-rename (before the files move) or did-rename (after)."""
    pairs = [(loaded.workspace.uri(old), loaded.workspace.path(new).resolve().as_uri()) for old, new in moves]
    if moved_on_disk:
        move_on_disk(loaded, moves)
    return loaded.analyzer.rename_files(pairs)


def found(loaded, uri: str) -> bool:
    return loaded.analyzer.folding_ranges(kobuan.TextDocumentIdentifier(uri)) != []


CASES = [pytest.param(moved, nested, id=f"{'did' if moved else 'will'}-rename{'-nested' if nested else ''}")
         for moved in (False, True) for nested in (False, True)]


@pytest.mark.parametrize("moved_on_disk, nested", CASES)
def test_moving_a_document_rewrites_every_include_of_it(load, tmp_path, moved_on_disk, nested):
    root = (tmp_path / "workspace").resolve()
    loaded = load(project(root, nested))
    marks = loaded.workspace.marks
    old_uri, new_uri = loaded.workspace.uri("sub/a.kob"), (root / "b.kob").as_uri()

    edit = rename_files(loaded, [("sub/a.kob", "b.kob")], moved_on_disk)

    assert edits_by_uri(edit) == {
        loaded.workspace.uri("main.kob"): [(range_, "b.kob") for range_ in marks["main.kob"].ranges("a")],
        loaded.workspace.uri("sub/keep.kob"): [(marks["sub/keep.kob"].range("a"), "../b.kob")],
        loaded.workspace.uri("sib/s.kob"): [(marks["sib/s.kob"].range("a"), "../b.kob")],
    }

    # The moved document answers under its new URI only, also to lookups
    # from the other documents.
    assert found(loaded, new_uri) and not found(loaded, old_uri)
    definition = loaded.analyzer.go_to_definition(
        kobuan.DefinitionParams(loaded.doc("sib/s.kob"), loaded.position("sib/s.kob", "see")))
    assert (definition.uri, span(definition.range)) == (new_uri, marks["sub/a.kob"].range("decl"))
    position = loaded.position("sub/a.kob", "label")
    references = loaded.analyzer.references(
        kobuan.ReferenceParams(kobuan.TextDocumentIdentifier(new_uri), position, True))
    assert [(location.uri, span(location.range)) for location in references] == [
        (new_uri, marks["sub/a.kob"].range("decl")),
        (loaded.workspace.uri("sib/s.kob"), marks["sib/s.kob"].range("use")),
    ]
    assert loaded.analyzer.references(
        kobuan.ReferenceParams(kobuan.TextDocumentIdentifier(old_uri), position, True)) == []


@pytest.mark.parametrize("moved_on_disk", [False, True], ids=["will-rename", "did-rename"])
def test_two_moved_documents_give_their_edits_in_one_result(load, tmp_path, moved_on_disk):
    root = (tmp_path / "workspace").resolve()
    loaded = load(project(root, nested=False))
    marks = loaded.workspace.marks
    # The second name needs percent-encoding in its URI; the include gets the
    # decoded name.
    moves = [("sub/a.kob", "b.kob"), ("sib/s.kob", "sib/Second Ü.kob")]
    second = (root / "sib" / "Second Ü.kob").as_uri()
    assert "Second%20%C3%9C.kob" in second

    edit = rename_files(loaded, moves, moved_on_disk)

    # In each document the first move's edits come before the second's; the
    # edit of sib/s.kob, moved too, stands under its new URI.
    assert edits_by_uri(edit) == {
        loaded.workspace.uri("main.kob"): [(range_, "b.kob") for range_ in marks["main.kob"].ranges("a")]
        + [(marks["main.kob"].range("s"), "sib/Second Ü.kob")],
        loaded.workspace.uri("sub/keep.kob"): [(marks["sub/keep.kob"].range("a"), "../b.kob"),
                                               (marks["sub/keep.kob"].range("s"), "../sib/Second Ü.kob")],
        second: [(marks["sib/s.kob"].range("a"), "../b.kob")],
    }
    for old, new in moves:
        assert found(loaded, (root / new).as_uri()) and not found(loaded, loaded.workspace.uri(old))


def test_renames_that_move_no_document_give_no_edits(load, tmp_path):
    root = (tmp_path / "workspace").resolve()
    loaded = load(project(root, nested=False))
    old_uri = loaded.workspace.uri("sub/a.kob")
    # A document renamed to a non-document is unloaded; a folder is ignored.
    renames = [(old_uri, (root / "sub" / "a.txt").as_uri()), (loaded.workspace.uri("sib"), (root / "dir").as_uri())]
    assert loaded.analyzer.rename_files(renames).changes == {}
    assert not found(loaded, old_uri) and found(loaded, loaded.workspace.uri("sib/s.kob"))
    assert loaded.analyzer.rename_files([]).changes == {}
    with pytest.raises(ValueError, match="URI does not start with 'file://'"):
        loaded.analyzer.rename_files([("untitled:a.kob", (root / "b.kob").as_uri())])


SWAPPED = {
    "Kobfile": "",
    "a.kob": ".Section A\n  label: $a[[a-label]]\n",
    "b.kob": ".Section B\n  label: $b[[b-label]]\n",
    "main.kob": (".include $a[[a.kob]]\n.include $b[[b.kob]]\n\n.Section M\n  label: m\n\n"
                 "See .ref:$refA^a-label and .ref:$refB^b-label.\n"),
}


# The renames of one call are one simultaneous move: each names the document
# that stood at its old path before the call, or the one an earlier rename of
# the call moved there, as when a swap goes through a temporary name.
@pytest.mark.parametrize("moved_on_disk", [False, True], ids=["will-rename", "did-rename"])
@pytest.mark.parametrize("moves", [[("a.kob", "b.kob"), ("b.kob", "a.kob")],
                                   [("a.kob", "t.kob"), ("b.kob", "a.kob"), ("t.kob", "b.kob")]],
                         ids=["swap", "through-a-temporary"])
def test_renames_of_one_call_are_one_move(load, moves, moved_on_disk):
    loaded = load(SWAPPED)
    marks = loaded.workspace.marks
    if moved_on_disk:
        (loaded.workspace.path("a.kob")).rename(loaded.workspace.path("t.kob"))
        (loaded.workspace.path("b.kob")).rename(loaded.workspace.path("a.kob"))
        (loaded.workspace.path("t.kob")).rename(loaded.workspace.path("b.kob"))
    edit = loaded.analyzer.rename_files([(loaded.workspace.uri(old), loaded.workspace.path(new).resolve().as_uri())
                                         for old, new in moves])

    assert edits_by_uri(edit) == {loaded.workspace.uri("main.kob"): [(marks["main.kob"].range("a"), "b.kob"),
                                                                    (marks["main.kob"].range("b"), "a.kob")]}
    for ref, now_in, label in (("refA", "b.kob", "a"), ("refB", "a.kob", "b")):
        found = loaded.analyzer.go_to_definition(kobuan.DefinitionParams(loaded.doc("main.kob"),
                                                                         loaded.position("main.kob", ref)))
        assert (found.uri, span(found.range)) == (loaded.workspace.uri(now_in), marks[f"{label}.kob"].range(label))
    assert not found_at(loaded, "t.kob")


def found_at(loaded, relative: str) -> bool:
    return found(loaded, loaded.workspace.path(relative).resolve().as_uri())


# Moves, and where each moved document stood before them, by where it stands after.
PLANNED_CASES = {
    "one": ([("sub/a.kob", "b.kob")], {"b.kob": "sub/a.kob"}),
    "two": ([("sub/a.kob", "b.kob"), ("sib/s.kob", "sib/Second Ü.kob")],
            {"b.kob": "sub/a.kob", "sib/Second Ü.kob": "sib/s.kob"}),
    "swap": ([("sub/a.kob", "sib/s.kob"), ("sib/s.kob", "sub/a.kob")],
             {"sib/s.kob": "sub/a.kob", "sub/a.kob": "sib/s.kob"}),
    "through-a-temporary": ([("sub/a.kob", "t.kob"), ("sib/s.kob", "sub/a.kob"), ("t.kob", "sib/s.kob")],
                            {"sib/s.kob": "sub/a.kob", "sub/a.kob": "sib/s.kob"}),
}


@pytest.mark.parametrize("moves, origins", PLANNED_CASES.values(), ids=PLANNED_CASES.keys())
def test_planned_include_edits_are_those_of_the_move_and_move_nothing(load, tmp_path, moves, origins):
    root = (tmp_path / "workspace").resolve()
    loaded = load(project(root, nested=False))
    uri = loaded.workspace.uri
    pairs = [(uri(old), loaded.workspace.path(new).resolve().as_uri()) for old, new in moves]
    definition = kobuan.DefinitionParams(loaded.doc("sib/s.kob"), loaded.position("sib/s.kob", "see"))
    before = loaded.analyzer.go_to_definition(definition)

    planned = edits_by_uri(loaded.analyzer.include_edits_for_renames(pairs))

    # Nothing moved: every answer is as before.
    after = loaded.analyzer.go_to_definition(definition)
    assert (after.uri, span(after.range)) == (before.uri, span(before.range))
    assert all(found(loaded, uri(old)) for old in origins.values())
    # The same edits as the move gives, each under the document's URI before the move.
    moved = edits_by_uri(loaded.analyzer.rename_files(pairs))
    old_uris = {loaded.workspace.path(new).resolve().as_uri(): uri(old) for new, old in origins.items()}
    assert planned == {old_uris.get(key, key): edits for key, edits in moved.items()}


def test_planned_edits_keep_the_includes_of_a_moved_document_pointing_where_they_did(load, tmp_path):
    root = (tmp_path / "workspace").resolve()
    loaded = load(project(root, nested=False))
    marks = loaded.workspace.marks["main.kob"]
    planned = loaded.analyzer.include_edits_for_renames(
        [(loaded.workspace.uri("main.kob"), (root / "deep" / "er" / "main.kob").as_uri())])
    # Relative includes are written from the new folder, a missing file's
    # too; the absolute one still holds.
    assert edits_by_uri(planned) == {loaded.workspace.uri("main.kob"): [
        (marks.ranges("a")[0], "../../sub/a.kob"), (((1, 9), (1, 20)), "../../missing.kob"),
        (marks.range("s"), "../../sib/s.kob")]}
