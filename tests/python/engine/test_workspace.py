"""The analyzer's lifecycle: which projects hold which documents after loading,
opening, editing, renaming and deleting, seen through the requests."""

import os
from pathlib import Path

import pytest

from support import kobuan, run_isolated, span

EMPTY = ("", ((0, 0), (0, 0)))


def defining(label: str, title: str = "S") -> str:
    """A document part whose label the others refer to; the label is the
    range "decl"."""
    return f".Section {title}\n  label: $decl[[{label}]]\n"


def citing(label: str, own: str) -> str:
    """A document part that refers to a label; the cursor is on the reference."""
    return f".Section C\n  label: {own}\n\nSee .ref:^{label} here.\n"


def definition(analyzer, uri: str, position: tuple[int, int]):
    found = analyzer.go_to_definition(kobuan.DefinitionParams(kobuan.TextDocumentIdentifier(uri),
                                                              kobuan.Position(*position)))
    return found.uri, span(found.range)


def folds(analyzer, uri: str) -> int:
    return len(analyzer.folding_ranges(kobuan.TextDocumentIdentifier(uri)))


def analyzer_for(root: Path, dialect) -> "kobuan.KobuAnalyzer":
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(dialect))
    analyzer.load_workspace(root.resolve().as_uri())
    return analyzer


class Setup:
    """A loaded workspace with shortcuts by relative path."""

    def __init__(self, loaded):
        self.loaded = loaded
        self.analyzer = loaded.analyzer
        self.workspace = loaded.workspace

    def uri(self, relative):
        return self.workspace.uri(relative)

    def decl(self, relative):
        return self.uri(relative), self.workspace.marks[relative].range("decl")

    def cite(self, relative, name=""):
        return definition(self.analyzer, self.uri(relative), self.workspace.marks[relative].point(name))

    def folds(self, relative):
        return folds(self.analyzer, self.uri(relative))


@pytest.fixture
def nested(load):
    """Project folders a and a/b, and a document outside both."""
    return Setup(load({
        "a/Kobfile": "",
        "a/b/Kobfile": "",
        "a/b/x.kob": defining("x-label") + "\nSee .ref:^y-label here.\n",
        "a/y.kob": defining("y-label") + "\nSee .ref:^x-label here.\n",
        "top.kob": ".Section T\n  label: top\n\nSee .ref:$x^x-label and .ref:$y^y-label here.\n",
    }))


def test_without_a_kobfile_one_project_holds_every_document(load):
    s = Setup(load({
        "a.kob": defining("a-label"),
        "deep/er/b.kob": citing("a-label", "b"),
        "c.KOB": defining("c"),
        "notes.txt": defining("n"),
    }))
    assert s.cite("deep/er/b.kob") == s.decl("a.kob")
    assert s.folds("a.kob") == 1
    # Only the exact extension ".kob" makes a document.
    assert s.folds("c.KOB") == 0
    assert s.folds("notes.txt") == 0


def test_nested_project_folders_each_hold_the_documents_under_them(nested):
    # a/b/x.kob belongs to a and to a/b: from a/y.kob it is found.
    assert nested.cite("a/y.kob") == nested.decl("a/b/x.kob")
    # a/y.kob belongs to a only, top.kob to the fall-back project only.
    assert nested.cite("a/b/x.kob") == EMPTY
    assert nested.cite("top.kob", "x") == EMPTY
    assert nested.cite("top.kob", "y") == EMPTY


def test_a_change_reaches_every_copy_of_a_document(nested):
    moved = ".Section X\n  see: y-label\n  label: x-label\n\nSee .ref:y-label here.\n"
    nested.analyzer.document_did_change(kobuan.TextDocumentIdentifier(nested.uri("a/b/x.kob")), moved)
    # Project a answers from its own copy, which follows the edit too.
    assert nested.cite("a/y.kob") == (nested.uri("a/b/x.kob"), ((2, 9), (2, 16)))


def test_a_kobfile_that_is_a_folder_makes_no_project(load):
    s = Setup(load({"p/Kobfile/readme.txt": "", "p/d.kob": defining("d-label"), "z.kob": citing("d-label", "z")}))
    assert s.cite("z.kob") == s.decl("p/d.kob")
    # A document created later under p goes to the fall-back project too.
    s.workspace.path("p/new.kob").write_text(".Section N\n  label: n\n\nSee .ref:d-label here.\n", encoding="utf-8")
    s.analyzer.open_document(kobuan.TextDocumentIdentifier(s.uri("p/new.kob")))
    assert definition(s.analyzer, s.uri("p/new.kob"), (3, 9)) == s.decl("p/d.kob")


def test_open_before_load_loads_nothing(workspace, test_dialect):
    written = workspace({"a.kob": defining("a")})
    analyzer = kobuan.KobuAnalyzer()
    analyzer.set_dialect(str(test_dialect))
    analyzer.open_document(kobuan.TextDocumentIdentifier(written.uri("a.kob")))
    assert folds(analyzer, written.uri("a.kob")) == 0
    analyzer.load_workspace(written.root.resolve().as_uri())
    assert folds(analyzer, written.uri("a.kob")) == 1


def test_open_places_new_documents_and_leaves_loaded_ones_alone(load, tmp_path):
    s = Setup(load({"q/Kobfile": "", "q/e.kob": defining("e-label"), "z.kob": citing("e-label", "z")}))
    assert s.cite("z.kob") == EMPTY

    # Loaded already: the file on disk is not read again.
    s.workspace.path("q/e.kob").write_text(".include gone.kob\n", encoding="utf-8")
    s.analyzer.open_document(kobuan.TextDocumentIdentifier(s.uri("q/e.kob")))
    assert s.folds("q/e.kob") == 1

    # New under q: it joins q's project.
    s.workspace.path("q/f.kob").write_text(".Section F\n  label: f\n\nSee .ref:e-label here.\n", encoding="utf-8")
    s.analyzer.open_document(kobuan.TextDocumentIdentifier(s.uri("q/f.kob")))
    assert definition(s.analyzer, s.uri("q/f.kob"), (3, 9)) == s.decl("q/e.kob")

    # Outside the workspace and under no project folder: the fall-back project.
    outside = tmp_path / "outside" / "o.kob"
    outside.parent.mkdir()
    outside.write_text(".Section O\n  label: o\n\nSee .ref:z here.\n", encoding="utf-8")
    s.analyzer.open_document(kobuan.TextDocumentIdentifier(outside.as_uri()))
    assert definition(s.analyzer, outside.as_uri(), (3, 9)) == (s.uri("z.kob"), ((1, 9), (1, 10)))


def test_a_change_for_an_unloaded_document_is_dropped(load):
    s = Setup(load({"a.kob": defining("a")}))
    new = kobuan.TextDocumentIdentifier(s.uri("new.kob"))
    s.analyzer.document_did_change(new, ".Section N\n  label: n\n")
    assert s.folds("new.kob") == 0
    # Nor is it remembered: opening reads the file.
    s.workspace.path("new.kob").write_text(".Section N\n  label: n\n\n\n.Section M\n  label: m\n", encoding="utf-8")
    s.analyzer.open_document(new)
    assert s.folds("new.kob") == 2


def test_every_spelling_of_a_path_names_one_document_and_case_makes_another(load):
    s = Setup(load({"dir/a.kob": defining("a-label"), "dir/A.kob": defining("A-label", "T"),
                    "dir/c.kob": citing("a-label", "c")}))
    uri = s.uri("dir/c.kob")
    root = uri[:-len("/dir/c.kob")]
    position = s.workspace.marks["dir/c.kob"].point()
    spellings = [uri.replace("/dir/c.kob", "/dir/%63.kob"), uri.replace("/dir/", "/dir/./"),
                 uri.replace("/dir/", "/dir/../dir/"), uri.replace("/dir/", "//dir//"),
                 uri.replace("file://", "file://localhost")]
    for spelling in spellings:
        assert definition(s.analyzer, spelling, position) == s.decl("dir/a.kob"), spelling

    # On a file system that tells case, A.kob and a.kob are two documents.
    assert definition(s.analyzer, root + "/DIR/C.KOB", position) == EMPTY
    assert (s.folds("dir/a.kob"), s.folds("dir/A.kob")) == (1, 1)
    s.analyzer.document_did_change(kobuan.TextDocumentIdentifier(s.uri("dir/A.kob")), ".include a.kob\n")
    assert (s.folds("dir/a.kob"), s.folds("dir/A.kob")) == (1, 0)
    assert s.cite("dir/c.kob") == s.decl("dir/a.kob")

    # A NUL would cut the path short and name another file.
    with pytest.raises(ValueError, match="NUL"):
        s.analyzer.open_document(kobuan.TextDocumentIdentifier(uri.replace("c.kob", "c.kob%00.txt")))


def test_a_workspace_under_folders_with_capitals(tmp_path, test_dialect):
    root = tmp_path / "Ann" / "My Notes"
    book = root / "Book"
    book.mkdir(parents=True)
    (book / "Kobfile").write_text("", encoding="utf-8")
    (book / "Intro.kob").write_text(".Section I\n  label: intro\n", encoding="utf-8")
    (book / "Main.kob").write_text(".include Intro.kob\n\n.Section M\n  label: m\n\nSee .ref:intro here.\n",
                                   encoding="utf-8")
    analyzer = analyzer_for(root, test_dialect)
    intro = ((1, 9), (1, 14))

    # Read from the true paths, and answered with URIs of the true paths.
    assert folds(analyzer, (book / "Main.kob").as_uri()) == 2
    assert definition(analyzer, (book / "Main.kob").as_uri(), (5, 9)) == ((book / "Intro.kob").as_uri(), intro)
    assert definition(analyzer, (book / "Main.kob").as_uri(), (0, 10)) == (
        (book / "Intro.kob").as_uri(), ((0, 0), (0, 0)))

    # Opened later: read from disk and placed in Book's project.
    (book / "Later One.kob").write_text(".Section L\n  label: l\n\nSee .ref:intro here.\n", encoding="utf-8")
    analyzer.open_document(kobuan.TextDocumentIdentifier((book / "Later One.kob").as_uri()))
    assert definition(analyzer, (book / "Later One.kob").as_uri(), (3, 9)) == ((book / "Intro.kob").as_uri(), intro)

    edit = analyzer.rename_files([((book / "Intro.kob").as_uri(), (book / "Opening.kob").as_uri())])
    assert definition(analyzer, (book / "Main.kob").as_uri(), (5, 9)) == ((book / "Opening.kob").as_uri(), intro)
    assert {uri: [(span(e.range), e.new_text) for e in edits] for uri, edits in edit.changes.items()} == {
        (book / "Main.kob").as_uri(): [(((0, 9), (0, 18)), "Opening.kob")]}

    analyzer.did_delete_files([(book / "Opening.kob").as_uri()])
    assert definition(analyzer, (book / "Main.kob").as_uri(), (5, 9)) == EMPTY


def test_renaming_a_document_moves_it_without_reading_it(load):
    s = Setup(load({
        "Kobfile": "",
        "a.kob": defining("a-label"),
        "c.kob": ".include $include[[a.kob]]\n\n" + citing("a-label", "c"),
    }))
    edit = s.analyzer.rename_files([(s.uri("a.kob"), s.uri("b.kob"))])
    assert s.folds("a.kob") == 0
    assert s.folds("b.kob") == 1
    assert s.cite("c.kob") == (s.uri("b.kob"), s.workspace.marks["a.kob"].range("decl"))
    # The moved path reaches the rewriting of includes.
    assert {uri: [(span(e.range), e.new_text) for e in edits] for uri, edits in edit.changes.items()} == {
        s.uri("c.kob"): [(s.workspace.marks["c.kob"].range("include"), "b.kob")]}


def test_renaming_a_document_into_another_project_folder(load):
    s = Setup(load({
        "p1/Kobfile": "",
        "p2/Kobfile": "",
        "p1/a.kob": defining("a-label"),
        "p1/c.kob": citing("a-label", "c"),
        "p2/d.kob": citing("a-label", "d"),
    }))
    assert (s.cite("p1/c.kob"), s.cite("p2/d.kob")) == (s.decl("p1/a.kob"), EMPTY)
    s.analyzer.rename_files([(s.uri("p1/a.kob"), s.uri("p2/a.kob"))])
    assert (s.cite("p1/c.kob"), s.cite("p2/d.kob")) == (EMPTY, (s.uri("p2/a.kob"), s.decl("p1/a.kob")[1]))


def test_renaming_a_document_of_nested_projects_leaves_no_stale_copy(nested):
    nested.analyzer.rename_files([(nested.uri("a/b/x.kob"), nested.uri("a/b/w.kob"))])
    assert nested.folds("a/b/x.kob") == 0
    assert nested.folds("a/b/w.kob") == 2
    assert nested.cite("a/y.kob")[0] != nested.uri("a/b/x.kob")


def test_renaming_a_document_to_another_extension_unloads_it(nested):
    edit = nested.analyzer.rename_files([(nested.uri("a/b/x.kob"), nested.uri("a/b/x.txt"))])
    assert edit.changes == {}
    assert nested.folds("a/b/x.kob") == 0
    # Gone from both projects that held it.
    assert nested.cite("a/y.kob") == EMPTY


def test_renaming_a_folder_or_a_file_to_kob_changes_nothing(load):
    s = Setup(load({"sub/a.kob": defining("a"), "x.txt": defining("x")}))
    edit = s.analyzer.rename_files([(s.uri("sub"), s.uri("moved")), (s.uri("x.txt"), s.uri("x.kob"))])
    assert edit.changes == {}
    assert (s.folds("sub/a.kob"), s.folds("moved/a.kob")) == (1, 0)
    s.workspace.path("x.txt").rename(s.workspace.path("x.kob"))
    assert s.folds("x.kob") == 0


def test_deleting_a_document_unloads_every_copy_and_a_folder_changes_nothing(nested):
    nested.analyzer.did_delete_files([nested.uri("a/b"), nested.uri("a/none.kob")])
    assert nested.cite("a/y.kob") == nested.decl("a/b/x.kob")
    nested.analyzer.did_delete_files([nested.uri("a/b/x.kob")])
    assert nested.folds("a/b/x.kob") == 0
    assert nested.cite("a/y.kob") == EMPTY
    assert nested.cite("a/b/x.kob") == EMPTY


@pytest.mark.parametrize("suffix", ["", "/"], ids=["same-uri", "trailing-slash"])
def test_loading_the_same_root_again_replaces_the_earlier_load(load, suffix):
    s = Setup(load({"a.kob": defining("a-label"), "c.kob": citing("a-label", "c"), "gone.kob": defining("g"),
                    "o.kob": defining("o")}))
    # Changed on disk behind the engine's back while closed, and in an editor while open.
    s.workspace.path("c.kob").write_text(".Section C\n  label: c\n\nSee .ref:a-label there.\n", encoding="utf-8")
    opened = kobuan.TextDocumentIdentifier(s.uri("o.kob"))
    s.analyzer.open_document(opened)
    s.analyzer.document_did_change(opened, citing("a-label", "o").replace("^", ""))
    s.workspace.path("a.kob").write_text(".Section S\n  see: c\n  label: a-label\n", encoding="utf-8")
    s.workspace.path("gone.kob").unlink()

    s.analyzer.load_workspace(s.workspace.root.resolve().as_uri() + suffix)
    # What is on disk now, and nothing of the earlier load; the open
    # document keeps its editor's buffer.
    assert definition(s.analyzer, s.uri("c.kob"), (3, 10)) == (s.uri("a.kob"), ((2, 9), (2, 16)))
    assert definition(s.analyzer, s.uri("o.kob"), (3, 10)) == (s.uri("a.kob"), ((2, 9), (2, 16)))
    assert s.folds("gone.kob") == 0


def test_another_root_is_loaded_beside_the_first(tmp_path, test_dialect):
    for name in ("one", "two"):
        (tmp_path / name).mkdir()
        (tmp_path / name / f"{name}.kob").write_text(
            f".Section S\n  label: {name}\n\nSee .ref:one and .ref:two here.\n", encoding="utf-8")
    analyzer = analyzer_for(tmp_path / "one", test_dialect)
    analyzer.load_workspace((tmp_path / "two").as_uri())
    one, two = (tmp_path / "one" / "one.kob").as_uri(), (tmp_path / "two" / "two.kob").as_uri()
    # Each root keeps its own projects.
    assert definition(analyzer, one, (3, 9)) == (one, ((1, 9), (1, 12)))
    assert definition(analyzer, one, (3, 22)) == EMPTY
    assert definition(analyzer, two, (3, 22)) == (two, ((1, 9), (1, 12)))
    assert definition(analyzer, two, (3, 9)) == EMPTY


def test_requests_before_a_dialect_is_set_do_not_crash(tmp_path):
    (tmp_path / "a.kob").write_text(".Section S\n  label: a\n\nSee .ref:a and \"x\"@a here.\n", encoding="utf-8")
    finished = run_isolated(f"""
        import kobuan
        analyzer = kobuan.KobuAnalyzer()
        analyzer.load_workspace({tmp_path.as_uri()!r})
        document = kobuan.TextDocumentIdentifier({(tmp_path / "a.kob").as_uri()!r})
        for line, character in [(0, 2), (1, 4), (1, 9), (3, 9), (3, 20)]:
            position = kobuan.Position(line, character)
            analyzer.hover(kobuan.TextDocumentPositionParams(document, position))
            analyzer.go_to_definition(kobuan.DefinitionParams(document, position))
            analyzer.complete(kobuan.CompletionParams(document, position, None))
            analyzer.references(kobuan.ReferenceParams(document, position, True))
            analyzer.rename(kobuan.RenameParams(document, position, "b"))
        analyzer.semantic_tokens(document)
        print(len(analyzer.diagnose(document)), len(analyzer.folding_ranges(document)))
    """)
    assert finished.returncode == 0, finished.stderr
    # Syntax needs no dialect.
    assert finished.stdout.split() == ["0", "2"]


def test_each_analyzer_has_its_own_dialect_and_a_new_one_reaches_loaded_documents(load, tmp_path):
    s = Setup(load({"a.kob": defining("a-label"), "c.kob": citing("a-label", "c")}))
    plain = tmp_path / "plain.yaml"
    plain.write_text("name: plain\nversion_code: 1\nversion_name: one\ndescription: No references.\n"
                     "implicit_outer_environment: quote\nenvironments:\n  - {name: quote, description: A quote.}\n"
                     "shorthands: {}\n", encoding="utf-8")
    assert s.cite("c.kob") == s.decl("a.kob")

    other = kobuan.KobuAnalyzer()
    other.set_dialect(str(plain))
    assert s.cite("c.kob") == s.decl("a.kob")

    s.analyzer.set_dialect(str(plain))
    assert s.cite("c.kob") == EMPTY


def test_a_load_skips_what_cannot_be_read_names_it_and_loads_the_rest(workspace, test_dialect):
    written = workspace({"a.kob": defining("a-label"), "sub/c.kob": citing("a-label", "c"),
                         ".hidden/h.kob": defining("h"), "locked/l.kob": defining("l")})
    root = written.root.resolve()
    (root / "loop-a.kob").symlink_to(root / "loop-b.kob")
    (root / "loop-b.kob").symlink_to(root / "loop-a.kob")
    (root / "zero.kob").symlink_to("/dev/zero")
    os.mkfifo(root / "pipe.kob")
    with open(root / "huge.kob", "wb") as huge:
        huge.truncate(64 * 1024 * 1024 + 1)
    expected = [f"skipped {root / 'huge.kob'}: larger than 64 MiB",
                f"skipped {root / 'loop-a.kob'}: Too many levels of symbolic links",
                f"skipped {root / 'loop-b.kob'}: Too many levels of symbolic links",
                f"skipped {root / 'pipe.kob'}: not a regular file",
                f"skipped {root / 'zero.kob'}: not a regular file"]
    (root / "locked").chmod(0)
    try:
        # The superuser reads every folder; others cannot read this one.
        if os.geteuid() != 0:
            expected.append(f"skipped {root / 'locked'}: Permission denied")
        analyzer = analyzer_for(root, test_dialect)
        assert sorted(analyzer.load_warnings()) == sorted(expected)
    finally:
        (root / "locked").chmod(0o700)

    assert definition(analyzer, written.uri("sub/c.kob"), written.marks["sub/c.kob"].point()) == (
        written.uri("a.kob"), written.marks["a.kob"].range("decl"))
    assert folds(analyzer, written.uri(".hidden/h.kob")) == 0
    for name in ("loop-a.kob", "zero.kob", "pipe.kob", "huge.kob"):
        (root / name).unlink()
    analyzer.load_workspace(root.as_uri())
    assert analyzer.load_warnings() == []


def test_a_path_that_holds_no_document_is_never_opened(load):
    s = Setup(load({"a.kob": defining("a-label")}))
    root = s.workspace.root
    (root / "folder.kob").mkdir()
    (root / "zero.kob").symlink_to("/dev/zero")
    os.mkfifo(root / "pipe.kob")
    for name in ("folder.kob", "zero.kob", "pipe.kob"):
        document = kobuan.TextDocumentIdentifier(s.uri(name))
        s.analyzer.open_document(document)
        s.analyzer.document_did_change(document, ".Section A\n  label: b\n")
        assert s.folds(name) == 0, name
    # A file not yet on disk is a new buffer, and follows the editor.
    new = kobuan.TextDocumentIdentifier(s.uri("new.kob"))
    s.analyzer.open_document(new)
    s.analyzer.document_did_change(new, ".Section N\n  label: n\n")
    assert s.folds("new.kob") == 1


def test_a_closed_document_follows_its_file_and_an_unsaved_one_is_forgotten(load):
    s = Setup(load({"a.kob": defining("a-label"), "c.kob": citing("a-label", "c")}))
    a = kobuan.TextDocumentIdentifier(s.uri("a.kob"))
    s.analyzer.open_document(a)
    s.analyzer.document_did_change(a, defining("renamed"))
    assert s.cite("c.kob") == EMPTY
    s.analyzer.close_document(a)
    assert s.cite("c.kob") == s.decl("a.kob")

    new = kobuan.TextDocumentIdentifier(s.uri("new.kob"))
    s.analyzer.open_document(new)
    s.analyzer.document_did_change(new, ".Section N\n  label: new-label\n")
    hash_labels = lambda: [item.label for item in s.analyzer.complete(kobuan.CompletionParams(
        a, kobuan.Position(0, 0), kobuan.CompletionContext(kobuan.TriggerCharacter, "#")))]
    assert "new-label" in hash_labels()
    s.analyzer.close_document(new)
    assert "new-label" not in hash_labels()
    assert s.folds("new.kob") == 0


@pytest.fixture
def watched(load):
    """A folder without a Kobfile: one fall-back project holds a.kob, which
    defines a-label, and c.kob and sub/x.kob, which refer to it."""
    return Setup(load({"a.kob": defining("a-label"), "c.kob": citing("a-label", "c"),
                       "sub/x.kob": citing("a-label", "x")}))


def test_a_closed_document_changed_on_disk_is_read_again_an_open_one_is_not(watched):
    s = watched
    s.workspace.path("a.kob").write_text(".Section S\n  see: c\n  label: a-label\n", encoding="utf-8")
    assert s.analyzer.file_changed(s.uri("a.kob")) is True
    assert s.cite("c.kob") == (s.uri("a.kob"), ((2, 9), (2, 16)))
    # Unchanged, or open in an editor: nothing to do.
    assert s.analyzer.file_changed(s.uri("a.kob")) is False
    s.analyzer.open_document(kobuan.TextDocumentIdentifier(s.uri("a.kob")))
    s.workspace.path("a.kob").write_text(defining("a-label").replace("$decl[[", "").replace("]]", ""))
    assert s.analyzer.file_changed(s.uri("a.kob")) is False
    assert s.analyzer.file_deleted(s.uri("a.kob")) is False
    assert s.cite("c.kob") == (s.uri("a.kob"), ((2, 9), (2, 16)))


def test_a_document_created_or_deleted_on_disk_joins_or_leaves_its_project(watched, tmp_path):
    s = watched
    s.workspace.path("a.kob").unlink()
    assert s.analyzer.file_deleted(s.uri("a.kob")) is True
    assert s.cite("c.kob") == EMPTY and s.folds("a.kob") == 0
    s.workspace.path("b.kob").write_text(".Section B\n  label: a-label\n", encoding="utf-8")
    assert s.analyzer.file_created(s.uri("b.kob")) is True
    assert s.cite("c.kob") == (s.uri("b.kob"), ((1, 9), (1, 16)))
    # Outside every loaded root, in a hidden folder, or not a document: none of the workspace's.
    outside = tmp_path / "outside.kob"
    outside.write_text(defining("o"), encoding="utf-8")
    hidden = s.workspace.path(".git/h.kob")
    hidden.parent.mkdir()
    hidden.write_text(defining("h"), encoding="utf-8")
    s.workspace.path("notes.txt").write_text("text", encoding="utf-8")
    for path in (outside, hidden, s.workspace.path("notes.txt"), s.workspace.path("missing.kob")):
        assert s.analyzer.file_created(path.as_uri()) is False
        assert folds(s.analyzer, path.as_uri()) == 0


def test_a_kobfile_created_or_deleted_makes_or_dissolves_its_project(watched):
    s = watched
    kobfile = s.workspace.path("sub/Kobfile")
    kobfile.write_text("", encoding="utf-8")
    assert s.analyzer.file_created(s.uri("sub/Kobfile")) is True
    # sub/x.kob now lies in a project of its own, which a.kob is not part of.
    assert s.cite("sub/x.kob") == EMPTY
    assert s.cite("c.kob") == s.decl("a.kob")
    assert s.analyzer.file_created(s.uri("sub/Kobfile")) is False
    kobfile.unlink()
    assert s.analyzer.file_deleted(s.uri("sub/Kobfile")) is True
    assert s.cite("sub/x.kob") == s.decl("a.kob")
    assert s.analyzer.file_deleted(s.uri("sub/Kobfile")) is False


def test_an_unloaded_root_takes_its_documents_along(tmp_path, test_dialect):
    for name in ("one", "two"):
        (tmp_path / name).mkdir()
        (tmp_path / name / f"{name}.kob").write_text(f".Section S\n  label: {name}\n", encoding="utf-8")
    analyzer = analyzer_for(tmp_path / "one", test_dialect)
    analyzer.load_workspace((tmp_path / "two").resolve().as_uri())
    opened = (tmp_path / "one" / "open.kob").resolve()
    opened.write_text(".Section O\n  label: o\n\nSee .ref:two here.\n", encoding="utf-8")
    analyzer.open_document(kobuan.TextDocumentIdentifier(opened.as_uri()))

    analyzer.unload_workspace((tmp_path / "one").resolve().as_uri())
    assert folds(analyzer, (tmp_path / "one" / "one.kob").resolve().as_uri()) == 0
    assert folds(analyzer, (tmp_path / "two" / "two.kob").resolve().as_uri()) == 1
    # An open document stays with the editor, in the project that is left.
    assert definition(analyzer, opened.as_uri(), (3, 10))[0] == (tmp_path / "two" / "two.kob").resolve().as_uri()
    analyzer.unload_workspace((tmp_path / "elsewhere").resolve().as_uri())
