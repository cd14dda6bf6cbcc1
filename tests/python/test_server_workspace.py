"""End to end through `kobu serve`: the server in step with the disk and with
the editor. Watched files, renames of files that may still fail, versioned
edits, robust and reported loading, completion however it is asked for, and
rename from any side with names that cannot stand refused."""

import asyncio
import os

import pytest
from lsprotocol import types
from pygls.exceptions import JsonRpcException

from lsp_session import FULL_CAPABILITIES, TIMEOUT, asynchronous, position, serve, span, uri_path

PROJECT = {
    "Kobfile": "",
    "main.kob": (
        ".include $include[[sub/part.kob]]\n"
        "\n"
        ".Section Intro\n"
        "  label: $decl[[intro]]\n"
        "\n"
        # What is being typed refers to nothing yet.
        "% kobu: ignore broken-reference\n"
        'See .ref:$ref[[part-$refUse^a]] and "it"#$hash[[in$hashUse^tro]] and .ref:$typed[[pa]]$typedEnd^ here.\n'
    ),
    "sub/part.kob": (
        ".Chapter Part\n"
        "  label: $target[[part-a]]\n"
        "  see: $see[[in$seeUse^tro]]\n"
        "\n"
        'Text with "that"@$at[[in$atUse^tro]] in it.\n'
    ),
}


@pytest.fixture
def project(workspace):
    return workspace(PROJECT)


def params(uri: str, point) -> dict:
    return {"text_document": types.TextDocumentIdentifier(uri=uri), "position": position(point)}


async def references(session, uri: str, point) -> set:
    found = await session.client.text_document_references_async(
        types.ReferenceParams(**params(uri, point), context=types.ReferenceContext(include_declaration=True))
    )
    return {(uri_path(f.uri), span(f.range)) for f in found}


def watched(session, *changes: tuple[str, types.FileChangeType]) -> None:
    session.client.workspace_did_change_watched_files(
        types.DidChangeWatchedFilesParams(changes=[types.FileEvent(uri=uri, type=kind) for uri, kind in changes])
    )


@asynchronous
async def test_the_watcher_keeps_definitions_references_and_diagnostics_in_step_with_the_disk(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root, capabilities=FULL_CAPABILITIES) as session:
        registration = await asyncio.wait_for(session.registrations.get(), TIMEOUT)
        assert registration.method == types.WORKSPACE_DID_CHANGE_WATCHED_FILES
        globs = {watcher["globPattern"] for watcher in registration.register_options["watchers"]}
        assert globs == {"**/*.kob", "**/Kobfile"}
        assert await session.open(main, marks.text) == []

        # Changed on disk: the label moves two lines down.
        part = project.path("sub/part.kob")
        part.write_text("% moved\n\n" + part.read_text(encoding="utf-8"), encoding="utf-8")
        watched(session, (project.uri("sub/part.kob"), types.FileChangeType.Changed))
        assert await session.diagnostics(main) == []
        found = await session.definition(main, marks.point("refUse"))
        assert span(found.range) == ((3, 9), (3, 15))

        # Created: a new document's reference is found.
        project.path("new.kob").write_text(".Section New\n  label: new\n\nSee .ref:intro here.\n", encoding="utf-8")
        watched(session, (project.uri("new.kob"), types.FileChangeType.Created))
        await session.diagnostics(main)
        assert (project.path("new.kob"), ((3, 9), (3, 14))) in await references(session, main, marks.point("hashUse"))

        # Deleted: its label is gone, and the include of it is a broken one.
        part.unlink()
        watched(session, (project.uri("sub/part.kob"), types.FileChangeType.Deleted))
        await session.diagnostics(main)
        assert await session.definition(main, marks.point("refUse")) is None
        assert await session.definition(main, marks.range("include")[0]) is None


@asynchronous
async def test_a_document_open_in_the_editor_follows_its_buffer_not_the_disk(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root, capabilities=FULL_CAPABILITIES) as session:
        await session.open(main, marks.text)
        project.path("main.kob").write_text(".Section Other\n  label: other\n", encoding="utf-8")
        watched(session, (main, types.FileChangeType.Changed))
        found = await session.definition(main, marks.point("refUse"))
        assert uri_path(found.uri) == project.path("sub/part.kob")


@asynchronous
async def test_will_rename_moves_nothing_until_the_editor_has_moved_the_file(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    old, new = project.uri("sub/part.kob"), project.uri("sub/renamed.kob")
    async with serve(kobu.path, project.root, capabilities=FULL_CAPABILITIES) as session:
        await session.open(main, marks.text)
        before = await session.definition(main, marks.point("refUse"))
        rename = types.RenameFilesParams(files=[types.FileRename(old_uri=old, new_uri=new)])
        edit = await session.client.workspace_will_rename_files_async(rename)
        [change] = edit.document_changes
        assert (uri_path(change.text_document.uri), change.text_document.version) == (
            project.path("main.kob"), session.version(main))
        assert [(span(e.range), e.new_text) for e in change.edits] == [(marks.range("include"), "sub/renamed.kob")]

        # The move failed: every answer is as before.
        assert await session.definition(main, marks.point("refUse")) == before
        assert uri_path((await session.definition(main, marks.range("include")[0])).uri) == project.path(
            "sub/part.kob")

        # The move went through.
        project.path("sub/part.kob").rename(project.path("sub/renamed.kob"))
        session.client.workspace_did_rename_files(rename)
        assert uri_path((await session.definition(main, marks.point("refUse"))).uri) == project.path(
            "sub/renamed.kob")


@asynchronous
async def test_rename_edits_carry_the_version_of_each_open_document(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root, capabilities=FULL_CAPABILITIES) as session:
        await session.open(main, marks.text)
        await session.change(main, marks.text)
        edit = await session.client.text_document_rename_async(
            types.RenameParams(**params(main, marks.point("hashUse")), new_name="overview")
        )
        versions = {uri_path(c.text_document.uri): c.text_document.version for c in edit.document_changes}
        # Open at version 2; closed documents carry none, which the protocol writes as null.
        assert versions == {project.path("main.kob"): 2, project.path("sub/part.kob"): None}
        places = {(uri_path(c.text_document.uri), span(e.range)) for c in edit.document_changes for e in c.edits}
        assert places == {
            (project.path("main.kob"), marks.range("decl")), (project.path("main.kob"), marks.range("hash")),
            (project.path("sub/part.kob"), project.marks["sub/part.kob"].range("see")),
            (project.path("sub/part.kob"), project.marks["sub/part.kob"].range("at")),
        }


@pytest.mark.parametrize("name", ["hashUse", "atUse", "seeUse", "refUse"])
@asynchronous
async def test_references_and_prepare_rename_from_each_kind_of_use(kobu, project, name):
    main, part = project.marks["main.kob"], project.marks["sub/part.kob"]
    where = "main.kob" if name in ("hashUse", "refUse") else "sub/part.kob"
    uri, marks = project.uri(where), project.marks[where]
    async with serve(kobu.path, project.root) as session:
        await session.open(uri, marks.text)
        found = await references(session, uri, marks.point(name))
        if name == "refUse":
            assert found == {(project.path("sub/part.kob"), part.range("target")),
                             (project.path("main.kob"), main.range("ref"))}
        else:
            assert found == {(project.path("main.kob"), main.range("decl")),
                             (project.path("main.kob"), main.range("hash")),
                             (project.path("sub/part.kob"), part.range("see")),
                             (project.path("sub/part.kob"), part.range("at"))}
        prepared = await session.client.text_document_prepare_rename_async(
            types.PrepareRenameParams(**params(uri, marks.point(name))))
        assert (uri_path(uri), span(prepared)) in found


@pytest.mark.parametrize("new_name, reason", [
    ("einführung", "a label after '#' is ASCII letters, digits, '-' and '_'"),
    ("two words", "Cannot rename to 'two words'"),
    ("part-a", "Chapter \"Part\" in .*part.kob \\(line 2\\) already declares it"),
])
@asynchronous
async def test_a_refused_name_is_an_error_the_editor_shows_and_no_edit(kobu, project, new_name, reason):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        with pytest.raises(JsonRpcException, match=reason) as refused:
            await session.client.text_document_rename_async(
                types.RenameParams(**params(main, marks.point("hashUse")), new_name=new_name))
        assert refused.value.code == types.LSPErrorCodes.RequestFailed
        with pytest.raises(JsonRpcException, match="Nothing to rename here") as nothing:
            await session.client.text_document_prepare_rename_async(
                types.PrepareRenameParams(**params(main, (0, 2))))
        assert nothing.value.code == types.LSPErrorCodes.RequestFailed
    assert "Traceback" not in session.stderr


@pytest.mark.parametrize("context", [None, "invoked"], ids=["no-context", "invoked"])
@asynchronous
async def test_completion_without_a_trigger_character_after_typing_past_one(kobu, project, context):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        assert session.capabilities.rename_provider.prepare_provider is True
        await session.open(main, marks.text)
        items = await session.completion(main, marks.point("typedEnd"), None,
                                         context=None if context is None else False)
        assert [item.label for item in items] == ["intro", "part-a"]
        assert {span(item.text_edit.range) for item in items} == {marks.range("typed")}
        assert [item.detail for item in items] == ["Section Intro — main.kob", "Chapter Part — sub/part.kob"]


@asynchronous
async def test_closing_a_document_publishes_the_problems_of_its_file(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    new = project.uri("unsaved.kob")
    async with serve(kobu.path, project.root) as session:
        [error] = await session.open(main, marks.text + "\n   odd indentation\n")
        assert error.source == "kobu"
        session.client.text_document_did_close(
            types.DidCloseTextDocumentParams(text_document=types.TextDocumentIdentifier(uri=main)))
        assert await session.diagnostics(main) == []
        # A buffer never saved is forgotten with its labels.
        await session.open(new, ".Section U\n  label: unsaved\n\n   odd\n")
        session.client.text_document_did_close(
            types.DidCloseTextDocumentParams(text_document=types.TextDocumentIdentifier(uri=new)))
        assert await session.diagnostics(new) == []
        await session.open(main, marks.text)
        assert "unsaved" not in [item.label for item in await session.completion(main, marks.point("typedEnd"), None)]


@asynchronous
async def test_a_bad_folder_is_skipped_told_and_the_rest_answers(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    os.symlink(project.root, project.path("sub/loop"))
    os.mkfifo(project.path("pipe.kob"))
    locked = project.path("locked")
    locked.mkdir()
    (locked / "hidden.kob").write_text(".Section L\n", encoding="utf-8")
    locked.chmod(0)
    try:
        # Where the test runs with the power to read it anyway, only the pipe is skipped.
        skipped = 1 if os.access(locked, os.R_OK) else 2
        async with serve(kobu.path, project.root) as session:
            message = await session.message()
            assert message.type == types.MessageType.Warning
            assert message.message.startswith("Kobu: skipped ")
            assert ("more (see the server's log)" in message.message) == (skipped > 1)
            await session.open(main, marks.text)
            found = await session.definition(main, marks.point("refUse"))
            assert uri_path(found.uri) == project.path("sub/part.kob")
        assert "pipe.kob: not a regular file" in session.stderr
    finally:
        locked.chmod(0o755)


@asynchronous
async def test_loading_reports_progress_with_counts(kobu, workspace):
    files = {"Kobfile": ""}
    files.update({f"chapter{i}/doc{j}.kob": f".Section D{i} {j}\n  label: d-{i}-{j}\n" for i in range(20) for j in range(20)})
    project = workspace(files)
    async with serve(kobu.path, project.root, capabilities=FULL_CAPABILITIES) as session:
        events = []
        while not events or events[-1][0] != "end":
            events.append(await asyncio.wait_for(session.progress.get(), TIMEOUT))
        kinds = [kind for kind, _ in events]
        assert kinds[:2] == ["create", "begin"] and kinds[-1] == "end"
        reports = [value for kind, value in events if kind == "report"]
        assert reports and reports[-1]["message"] == "400/400 documents"
        assert [value["percentage"] for value in reports] == sorted(value["percentage"] for value in reports)


@asynchronous
async def test_removed_folders_are_unloaded_and_relative_dialects_found_in_the_folder(kobu, repo, project):
    import shutil
    shutil.copy(repo.default_dialect, project.path("dialect.yaml"))
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root, initialization_options={"dialect": "dialect.yaml"}) as session:
        await session.open(main, marks.text)
        hover = await session.hover(main, (2, 2))
        assert hover is not None
        folder = types.WorkspaceFolder(uri=project.root.resolve().as_uri(), name="project")
        session.client.workspace_did_change_workspace_folders(types.DidChangeWorkspaceFoldersParams(
            event=types.WorkspaceFoldersChangeEvent(added=[], removed=[folder])))
        assert await session.definition(project.uri("main.kob"), marks.point("refUse")) is None
    assert "dialect" not in session.stderr


@asynchronous
async def test_without_a_workspace_folder_each_opened_file_brings_its_project(kobu, workspace):
    files = workspace({
        "book/Kobfile": "",
        "book/a.kob": ".Section A\n  label: a\n",
        "book/deep/b.kob": ".Section B\n  label: b\n\nSee .ref:$ref^a here.\n",
        "loose/c.kob": ".Section C\n  label: c\n",
        "loose/d.kob": ".Section D\n  label: d\n\nSee .ref:$ref^c and .ref:$deep^e here.\n",
        "loose/deeper/e.kob": ".Section E\n  label: e\n",
    })
    async with serve(kobu.path, files.root, with_folder=False) as session:
        b, b_marks = files.uri("book/deep/b.kob"), files.marks["book/deep/b.kob"]
        await session.open(b, b_marks.text)
        found = await session.definition(b, b_marks.point("ref"))
        assert uri_path(found.uri) == files.path("book/a.kob")

        d, d_marks = files.uri("loose/d.kob"), files.marks["loose/d.kob"]
        await session.open(d, d_marks.text)
        found = await session.definition(d, d_marks.point("ref"))
        assert uri_path(found.uri) == files.path("loose/c.kob")
        # The file's folder alone, not what lies below it.
        assert await session.definition(d, d_marks.point("deep")) is None
