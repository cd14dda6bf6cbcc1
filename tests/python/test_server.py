"""End to end: `kobu serve` as a subprocess, driven over stdio by pygls's client."""

import shutil

import pytest
import yaml
from lsprotocol import types
from pygls.exceptions import JsonRpcMethodNotFound

from lsp_session import asynchronous, position, serve, span, uri_path

# One project: main.kob defines the label intro and refers to part-a, which
# sub/part.kob defines; tokens.kob holds one token of each kind it shows.
PROJECT = {
    "Kobfile": "builder:\n  bibtex: refs.bib\n",
    "main.kob": (
        ".include $include[[sub/part.kob]]\n"
        "$dot^\n"
        ".Sec^tion $title^Intro\n"
        "  $key^label: $decl[[intr$value^o]]\n"
        "\n"
        'See .ref:$ref[[$colon^intro]] and "the part"#part-$shorthand^a.\n'
    ),
    "sub/part.kob": (
        "$fold[[.Chapter Part 😀 ünïcode\n"
        "  label: $target[[part-a]]\n"
        "  see: $see[[intro]]\n"
        "\n"
        "$fold[[Text with .ref:$subref[[intro]] in it.\n"
        "Second line.]]\n"
        "\n"
        "\n"
        "$fold[[.Theorem:\n"
        "  label: thm\n"
        "\n"
        "  $fold[[Statement one,\n"
        "  statement two.]]]]]]\n"
    ),
    "tokens.kob": (
        "$comment[[% notes for the writer]]\n"
        "$keyword[[.include $string[[main.kob]]]]\n"
        "\n"
        ".$type[[Section]] $namespace[[Tokens]]\n"
        "  $property[[caption]]$operator[[:]] $string[[Größe 😀]]\n"
        "\n"
        "See .$macro[[ref]]:$variable[[nowhere]] and \"a link\"#$variable[[elsewhere]].\n"
    ),
}

LABELS = ["intro", "part-a", "thm"]


def section_description(dialect) -> str:
    parts = yaml.safe_load(dialect.read_text(encoding="utf-8"))["document_parts"]
    return next(part["description"] for part in parts if part["name"] == "Section")


@pytest.fixture
def project(workspace):
    return workspace(PROJECT)


@asynchronous
async def test_diagnostics_follow_the_editor_buffer(kobu, project):
    main = project.uri("main.kob")
    broken = project.text("main.kob") + "\n   odd indentation\n"
    async with serve(kobu.path, project.root) as session:
        # On disk the document is clean; the buffer the editor opens is not.
        [error] = await session.open(main, broken)
        assert (error.code, error.severity) == ("odd-indentation", types.DiagnosticSeverity.Error)
        assert span(error.range) == ((7, 0), (7, 3))
        assert await session.change(main, project.text("main.kob")) == []


@asynchronous
async def test_hover_shows_the_dialect_description_as_markdown(kobu, repo, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        hover = await session.hover(main, marks.point())
        assert hover.contents.kind == types.MarkupKind.Markdown
        assert hover.contents.value == section_description(repo.default_dialect)
        assert await session.hover(main, marks.point("title")) is None


@asynchronous
async def test_definition_crosses_documents(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    part = project.marks["sub/part.kob"]
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        found = await session.definition(main, marks.point("shorthand"))
        assert uri_path(found.uri) == project.path("sub/part.kob")
        assert span(found.range) == part.range("target")

        included = await session.definition(main, marks.range("include")[0])
        assert uri_path(included.uri) == project.path("sub/part.kob")

        assert await session.definition(main, marks.point("title")) is None


@asynchronous
async def test_references_and_rename_of_a_label(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    part = project.marks["sub/part.kob"]
    expected = {
        project.path("main.kob"): {marks.range("decl"), marks.range("ref")},
        project.path("sub/part.kob"): {part.range("see"), part.range("subref")},
    }
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        for point in (marks.point("key"), marks.point("value")):
            found = await session.client.text_document_references_async(
                types.ReferenceParams(
                    text_document=types.TextDocumentIdentifier(uri=main),
                    position=position(point),
                    context=types.ReferenceContext(include_declaration=True),
                )
            )
            # The declaration comes first; the rest in no particular order.
            assert (uri_path(found[0].uri), span(found[0].range)) == (project.path("main.kob"), marks.range("decl"))
            assert {(uri_path(f.uri), span(f.range)) for f in found} == {
                (path, r) for path, ranges in expected.items() for r in ranges
            }

        edit = await session.client.text_document_rename_async(
            types.RenameParams(
                text_document=types.TextDocumentIdentifier(uri=main),
                position=position(marks.point("value")),
                new_name="overview",
            )
        )
        assert {uri_path(uri): {span(e.range) for e in edits} for uri, edits in edit.changes.items()} == expected
        assert {e.new_text for edits in edit.changes.values() for e in edits} == {"overview"}

        assert await session.client.text_document_rename_async(
            types.RenameParams(
                text_document=types.TextDocumentIdentifier(uri=main),
                position=position(marks.point("title")),
                new_name="x",
            )
        ) is None


@asynchronous
async def test_completion_for_each_trigger(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        assert session.capabilities.completion_provider.trigger_characters == [".", ":", "#", "@"]
        await session.open(main, marks.text)

        [include] = await session.completion(main, marks.point("dot"), ".")
        assert (include.label, include.kind, include.insert_text_format) == (
            ".include", types.CompletionItemKind.Snippet, types.InsertTextFormat.Snippet
        )
        prefix, suffix = "include ${1|", "|}"
        assert include.insert_text.startswith(prefix) and include.insert_text.endswith(suffix)
        choices = include.insert_text[len(prefix):-len(suffix)].split(",")
        # Every document of the project but the one being written.
        assert sorted(choices) == ["sub/part.kob", "tokens.kob"]

        for trigger, point in [(":", marks.point("colon")), ("#", marks.point("title")), ("@", marks.point("dot"))]:
            items = await session.completion(main, point, trigger)
            assert sorted(item.label for item in items) == LABELS, trigger
            assert all(item.insert_text_format is None for item in items), trigger
            assert all(item.kind == types.CompletionItemKind.Reference for item in items), trigger


@asynchronous
async def test_semantic_tokens_use_the_advertised_legend(kobu, project):
    uri, marks = project.uri("tokens.kob"), project.marks["tokens.kob"]
    async with serve(kobu.path, project.root) as session:
        legend = session.capabilities.semantic_tokens_provider.legend.token_types
        await session.open(uri, marks.text)
        result = await session.client.text_document_semantic_tokens_full_async(
            types.SemanticTokensParams(text_document=types.TextDocumentIdentifier(uri=uri))
        )
        tokens, line, start = [], 0, 0
        for delta_line, delta_start, length, kind, modifiers in zip(*[iter(result.data)] * 5):
            line, start = line + delta_line, (start if delta_line == 0 else 0) + delta_start
            tokens.append((legend[kind], (line, start), (line, start + length), modifiers))
        expected = [
            (kind, *r, 0)
            for kind in ("comment", "keyword", "string", "property", "operator",
                         "type", "namespace", "macro", "variable")
            for r in marks.ranges(kind)
        ]
        assert tokens == sorted(expected, key=lambda token: token[1])


@asynchronous
async def test_folding_ranges_are_whole_lines(kobu, project):
    uri, marks = project.uri("sub/part.kob"), project.marks["sub/part.kob"]
    async with serve(kobu.path, project.root) as session:
        await session.open(uri, marks.text)
        ranges = await session.client.text_document_folding_range_async(
            types.FoldingRangeParams(text_document=types.TextDocumentIdentifier(uri=uri))
        )
        assert all(r.start_character is None and r.end_character is None for r in ranges)
        assert sorted((r.start_line, r.end_line) for r in ranges) == sorted(
            (start[0], end[0]) for start, end in marks.ranges("fold")
        )


@pytest.mark.parametrize(
    "old, new, rewritten",
    [
        ("sub/part.kob", "sub/renamed.kob", "sub/renamed.kob"),
        ("sub", "chapters", "chapters/part.kob"),
    ],
    ids=["document", "folder"],
)
@asynchronous
async def test_will_rename_files_rewrites_includes(kobu, project, old, new, rewritten):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        filters = session.capabilities.workspace.file_operations.will_rename.filters
        assert {f.pattern.matches for f in filters} == {
            types.FileOperationPatternKind.File, types.FileOperationPatternKind.Folder
        }
        await session.open(main, marks.text)
        edit = await session.client.workspace_will_rename_files_async(
            types.RenameFilesParams(files=[types.FileRename(old_uri=project.uri(old), new_uri=project.uri(new))])
        )
        [(uri, [include])] = edit.changes.items()
        assert uri_path(uri) == project.path("main.kob")
        assert (span(include.range), include.new_text) == (marks.range("include"), rewritten)

        # The editor moves the file once the edits are in, and says so; only
        # then does the engine hold the document under its new name.
        project.path(old).rename(project.path(new))
        session.client.workspace_did_rename_files(
            types.RenameFilesParams(files=[types.FileRename(old_uri=project.uri(old), new_uri=project.uri(new))])
        )
        found = await session.definition(main, marks.point("shorthand"))
        assert uri_path(found.uri) == project.path(rewritten)


@asynchronous
async def test_a_deleted_document_no_longer_defines_anything(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        assert await session.definition(main, marks.point("shorthand")) is not None
        shutil.rmtree(project.path("sub"))
        session.client.workspace_did_delete_files(
            types.DeleteFilesParams(files=[types.FileDelete(uri=project.uri("sub/part.kob"))])
        )
        assert await session.definition(main, marks.point("shorthand")) is None
        labels = [item.label for item in await session.completion(main, marks.point("dot"), "#")]
        assert labels == ["intro"]


@asynchronous
async def test_a_deleted_folder_takes_its_documents_along(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    folder = types.DeleteFilesParams(files=[types.FileDelete(uri=project.uri("sub"))])
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        assert await session.definition(main, marks.point("shorthand")) is not None
        # The editor announces the deletion while the folder still exists.
        await session.client.workspace_will_delete_files_async(folder)
        shutil.rmtree(project.path("sub"))
        session.client.workspace_did_delete_files(folder)
        assert await session.definition(main, marks.point("shorthand")) is None


@asynchronous
async def test_a_failing_engine_call_is_logged_and_answered_empty(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        # Resolving an include of a missing file fails inside the engine.
        await session.change(main, marks.text.replace("sub/part.kob", "sub/missing.kob"))
        assert await session.definition(main, marks.range("include")[0]) is None
        assert await session.hover(main, marks.point()) is not None
    # One line, without a traceback.
    [logged] = session.stderr.splitlines()
    assert "textDocument/definition" in logged and "sub/missing.kob" in logged


CUSTOM_DIALECT = """\
name: custom
version_code: 1
version_name: "1"
description: A dialect of one document part.
implicit_outer_environment: quote
document_parts:
  - name: Section
    description: A custom section.
environments:
  - name: quote
    description: A quotation.
shorthands: {}
"""


@pytest.mark.parametrize(
    "arguments, options, expected",
    [
        ([], None, "default"),
        ([], {"dialect": "custom.yaml"}, "custom"),
        (["--dialect", "custom.yaml"], {"dialect": "default.yaml"}, "custom"),
        ([], {"dialect": "missing.yaml"}, "default"),
    ],
    ids=["default", "client", "command-line-first", "client-missing"],
)
@asynchronous
async def test_dialect_choice(kobu, repo, workspace, arguments, options, expected):
    files = workspace({"doc.kob": ".Sec^tion A\n", "custom.yaml": CUSTOM_DIALECT})
    shutil.copy(repo.default_dialect, files.path("default.yaml"))
    descriptions = {"default": section_description(repo.default_dialect), "custom": "A custom section."}
    uri, marks = files.uri("doc.kob"), files.marks["doc.kob"]
    async with serve(kobu.path, files.root, *arguments, initialization_options=options) as session:
        if options == {"dialect": "missing.yaml"}:
            message = await session.message()
            assert message.type == types.MessageType.Error
            assert "missing.yaml" in message.message
        await session.open(uri, marks.text)
        hover = await session.hover(uri, marks.point())
        assert hover.contents.value == descriptions[expected]


@asynchronous
async def test_ordinary_events_are_one_log_line_each(kobu, project):
    untitled = "untitled:Untitled-1"
    document = types.TextDocumentIdentifier(uri=untitled)
    async with serve(kobu.path, project.root) as session:
        session.client.text_document_did_open(
            types.DidOpenTextDocumentParams(
                text_document=types.TextDocumentItem(uri=untitled, language_id="kobu", version=1, text=".Section A\n")
            )
        )
        # Answered empty, without the engine, which only takes files.
        assert await session.hover(untitled, (0, 3)) is None
        assert await session.completion(untitled, (0, 1), ".") == []
        tokens = await session.client.text_document_semantic_tokens_full_async(
            types.SemanticTokensParams(text_document=document)
        )
        assert tokens.data == []
        with pytest.raises(JsonRpcMethodNotFound):
            await session.client.protocol.send_request_async("kobu/unknown", {})
        session.client.protocol.notify("kobu/unknownNotification", {})
    lines = session.stderr.splitlines()
    assert [untitled in lines[0], "kobu/unknown" in lines[1], "kobu/unknownNotification" in lines[2]] == [True] * 3
    assert len(lines) == 3


@asynchronous
async def test_a_document_that_is_no_regular_file_is_not_read(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        # The server's own input: reading it would swallow the protocol.
        assert await session.open("file:///dev/stdin", ".Section Piped\n") == []
        await session.open(main, marks.text)
        assert await session.hover(main, marks.point()) is not None
