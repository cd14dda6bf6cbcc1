"""End to end through `kobu serve`: the outline, the workspace's symbols,
include links, and what references point at (hover, inlay hints, code
lenses), on a project with nested parts and kobjects."""

import pytest
from lsprotocol import types

from lsp_session import asynchronous, position, serve, span, uri_path

PROJECT = {
    "Kobfile": "",
    "main.kob": (
        ".include $include[[chapters/growth.kob]]\n"
        ".include chapters/missing.kob\n"
        "\n"
        "$intro[[.Section Writing paragraphs]]\n"
        "  label: sec-paragraphs\n"
        "  see: $see[[thm$see^-growth]]\n"
        "\n"
        'See .ref:$ref[[thm-gr$ref^owth]], "this"#$hash[[sec-para$hash^graphs]] and '
        '"figure"@$at[[fig$at^-none]].\n'
    ),
    "chapters/growth.kob": (
        "$chapter[[.Chapter Growth of functions]]\n"
        "\n"
        "Some text.\n"
        "\n"
        "\n"
        "$theorem[[.Theorem]]:\n"
        "  label: thm-growth\n"
        "  caption: Powers of two\n"
        "\n"
        "  For every $n \\geq 4$ we have $n \\cdot n \\leq 2 n$.\n"
        "\n"
        "  !math:\n"
        "    label: eq-growth\n"
        "\n"
        "    n \\cdot n \\leq 2 n\n"
        "\n"
        "\n"
        ".Figure:\n"
        "\n"
        "  A figure without label or caption.\n"
    ),
}


@pytest.fixture
def project(workspace):
    return workspace(PROJECT)


def document(uri: str) -> types.TextDocumentIdentifier:
    return types.TextDocumentIdentifier(uri=uri)


@asynchronous
async def test_the_outline_nests_parts_kobjects_and_labelled_environments(kobu, project):
    growth, marks = project.uri("chapters/growth.kob"), project.marks["chapters/growth.kob"]
    async with serve(kobu.path, project.root) as session:
        assert session.capabilities.document_symbol_provider
        await session.open(growth, marks.text)
        symbols = await session.client.text_document_document_symbol_async(
            types.DocumentSymbolParams(text_document=document(growth)))

        def tree(symbol):
            return (symbol.name, symbol.detail, symbol.kind, [tree(child) for child in symbol.children or []])

        assert [tree(symbol) for symbol in symbols] == [
            ("Chapter Growth of functions", None, types.SymbolKind.Module, [
                ("Theorem Powers of two", "thm-growth", types.SymbolKind.Struct, [
                    ("math eq-growth", "eq-growth", types.SymbolKind.Object, []),
                ]),
                ("Figure", None, types.SymbolKind.Struct, []),
            ]),
        ]
        chapter, theorem = symbols[0], symbols[0].children[0]
        assert span(chapter.selection_range) == marks.range("chapter")
        assert span(theorem.selection_range) == marks.range("theorem")
        assert span(chapter.range)[0] == marks.range("chapter")[0]


@asynchronous
async def test_workspace_symbols_are_found_by_a_partial_query(kobu, project):
    async with serve(kobu.path, project.root) as session:
        assert session.capabilities.workspace_symbol_provider
        found = await session.client.workspace_symbol_async(types.WorkspaceSymbolParams(query="grwth"))
        # As good a match in each (the theorem by its label): the shorter name first.
        assert [(symbol.name, symbol.container_name, uri_path(symbol.location.uri).name) for symbol in found] == [
            ("math eq-growth", "Chapter Growth of functions", "growth.kob"),
            ("Theorem Powers of two", "Chapter Growth of functions", "growth.kob"),
            ("Chapter Growth of functions", None, "growth.kob"),
        ]
        # Closed documents are searched too; the location is the heading.
        writing = await session.client.workspace_symbol_async(types.WorkspaceSymbolParams(query="writpar"))
        assert [(symbol.name, span(symbol.location.range)) for symbol in writing] == [
            ("Section Writing paragraphs", project.marks["main.kob"].range("intro"))]


@asynchronous
async def test_an_include_links_to_its_file_and_a_missing_one_to_nothing(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        assert session.capabilities.document_link_provider
        await session.open(main, marks.text)
        links = await session.client.text_document_document_link_async(
            types.DocumentLinkParams(text_document=document(main)))
        assert [(span(link.range), uri_path(link.target)) for link in links] == [
            (marks.range("include"), project.path("chapters/growth.kob"))]


@asynchronous
async def test_a_hover_on_each_kind_of_reference_shows_its_target(kobu, project):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    theorem = ("**Theorem** Powers of two\n\n`thm-growth` in `chapters/growth.kob`, line 6\n\n"
               "```kobu\nFor every $n \\geq 4$ we have $n \\cdot n \\leq 2 n$.\n\n!math:\n  label: eq-growth\n```")
    async with serve(kobu.path, project.root) as session:
        await session.open(main, marks.text)
        hovers = {name: (await session.hover(main, marks.point(name))).contents for name in ("ref", "hash", "see", "at")}
        assert {content.kind for content in hovers.values()} == {types.MarkupKind.Markdown}
        assert hovers["ref"].value.startswith("**ref**: a cross reference")
        assert hovers["ref"].value.endswith("\n\n---\n\n" + theorem)
        assert hovers["see"].value == theorem
        assert "\n\n---\n\n**Section** Writing paragraphs\n\n`sec-paragraphs` in `main.kob`, line 4\n\n```kobu\nSee " \
            in hovers["hash"].value
        assert hovers["at"].value.endswith("`fig-none`: nothing in the project that this can refer to declares it.")


async def inlay_hints(session, uri):
    return await session.client.text_document_inlay_hint_async(types.InlayHintParams(
        text_document=document(uri),
        range=types.Range(start=position((0, 0)), end=position((100, 0)))))


@pytest.mark.parametrize("options, shown", [(None, False), ({"inlayHints": False}, False),
                                            ({"inlayHints": "yes"}, False), ({"inlayHints": True}, True)])
@asynchronous
async def test_inlay_hints_show_targets_titles_when_the_client_asks(kobu, project, options, shown):
    main, marks = project.uri("main.kob"), project.marks["main.kob"]
    async with serve(kobu.path, project.root, initialization_options=options) as session:
        assert session.capabilities.inlay_hint_provider
        await session.open(main, marks.text)
        hints = await inlay_hints(session, main)
        expected = [("Powers of two", marks.range("see")[1]), ("Powers of two", marks.range("ref")[1]),
                    ("Writing paragraphs", marks.range("hash")[1])]
        assert [(hint.label, (hint.position.line, hint.position.character)) for hint in hints] == \
            (expected if shown else [])
        assert all(hint.padding_left for hint in hints)


@asynchronous
async def test_a_code_lens_counts_the_references_and_its_command_lists_them(kobu, project):
    growth, marks = project.uri("chapters/growth.kob"), project.marks["chapters/growth.kob"]
    main = project.marks["main.kob"]
    async with serve(kobu.path, project.root) as session:
        assert session.capabilities.code_lens_provider
        await session.open(growth, marks.text)
        lenses = await session.client.text_document_code_lens_async(
            types.CodeLensParams(text_document=document(growth)))
        # The theorem's label and the equation's.
        assert [(span(lens.range)[0], lens.command.title) for lens in lenses] == [
            ((marks.range("theorem")[0][0], 0), "2 references"), ((11, 2), "0 references")]
        command = lenses[0].command
        assert command.command == "kobu.showReferences"
        uri, where, locations = command.arguments
        assert (uri, where) == (growth, {"line": marks.range("theorem")[0][0], "character": 0})
        assert [(uri_path(location["uri"]), location["range"]) for location in locations] == [
            (project.path("main.kob"), {"start": {"line": line, "character": character},
                                        "end": {"line": end_line, "character": end_character}})
            for (line, character), (end_line, end_character) in (main.range("see"), main.range("ref"))]
