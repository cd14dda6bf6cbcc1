"""End to end: the syntax mistakes new writers make first, explained by
`kobu serve` at the line where the writer must act, and gone once the
writer does what the explanation says."""

import pytest

from lsp_session import asynchronous, serve, span

# (document with the place marked, code, start of the message, the document mended as the message says)
MISTAKES = [
    (".Section One\n\nA paragraph.\n\n[[.Section Two]]\n\nText.\n", "blank-lines-before-part",
     "A document part after a paragraph needs two blank lines",
     ".Section One\n\nA paragraph.\n\n\n.Section Two\n\nText.\n"),
    (".Section One\n\n[[.emph:]]Word starts this line.\n", "line-starts-with-inline",
     "A line cannot start with an inline environment: '.emph:'",
     '.Section One\n\n"Word".emph starts this line.\n'),
    (".Section One\n\n[[.Theorem:]]\n  Body right under.\n", "body-without-blank-line",
     "The body of '.Theorem:' must follow a blank line",
     ".Section One\n\n.Theorem:\n\n  Body right under.\n"),
    (".Section One\n\nText.\n\n[[   ]]Odd indent.\n", "odd-indentation",
     "This line is indented by 3 spaces: Kobu indents by two spaces a level; use 2 or 4",
     ".Section One\n\nText.\n\n  Odd indent.\n"),
    (".Section One\n\nSee [[.ref:]]\n", "inline-without-body", "The inline environment '.ref:' has no body",
     ".Section One\n\nSee .emph:this\n"),
    ("[[Just text first.]]\n\n.Section One\n\nText.\n", "document-start",
     "A document begins with a document part (.Chapter Title) or an include",
     ".Section Zero\n\nJust text first.\n\n\n.Section One\n\nText.\n"),
]


@pytest.mark.parametrize("annotated, code, message, mended", [m for m in MISTAKES if m[1]],
                         ids=[m[1] for m in MISTAKES if m[1]])
@asynchronous
async def test_a_mistake_is_explained_where_the_writer_must_act(kobu, workspace, annotated, code, message, mended):
    project = workspace({"Kobfile": "", "main.kob": annotated})
    uri = project.uri("main.kob")
    async with serve(kobu.path, project.root) as session:
        [diagnostic] = await session.open(uri, project.text("main.kob"))
        assert (diagnostic.code, span(diagnostic.range)) == (code, project.marks["main.kob"].range())
        assert diagnostic.message.startswith(message), diagnostic.message
        assert await session.change(uri, mended) == []


@asynchronous
async def test_an_error_no_mistake_explains_keeps_its_message(kobu, workspace):
    project = workspace({"Kobfile": "", "main.kob": ".Section One\n\nText .b:x y\n"})
    async with serve(kobu.path, project.root) as session:
        diagnostics = await session.open(project.uri("main.kob"), project.text("main.kob"))
        assert [d.message for d in diagnostics] and all(d.message.startswith("Syntax error") for d in diagnostics)
