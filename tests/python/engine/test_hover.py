"""Hover: the dialect's description of the type word under the cursor, and
the empty string everywhere else."""

import pytest

from support import kobuan

# Every type word the hoverer knows, in each place it can stand, with letters
# outside ASCII (some of them astral) before the last two.
DOCUMENT = """\
.$Section[[Section]] $title^Intro title
  $meta_key^label: $meta_value^intro

Some $text^text with .$short_note[[note]]:$short_body^word and "$verbose_body^more".$verbose_note[[note]] here.
  $text_meta^see: intro

.$outer_note[[note]]:

  A $outer_body^side note.


.$Theorem[[Theorem]]:

  Stated.


.$Chapter[[Chapter]] Two
Body 😀 .$astral_emph[[emph]]:x 𐌰 "y".$astral_note[[note]] end.
"""

NOTE = "A side note."
DESCRIPTIONS = {"Section": "A section of the document.", "Chapter": "A chapter.\nIt spans several sections.",
                "Theorem": "A proven statement.", "note": NOTE, "emph": "Emphasised text."}


@pytest.fixture
def document(load):
    return load({"doc.kob": DOCUMENT})


def hover_at(loaded, line, character):
    return loaded.analyzer.hover(kobuan.TextDocumentPositionParams(loaded.doc("doc.kob"),
                                                                   kobuan.Position(line, character)))


@pytest.mark.parametrize("word, name", [
    ("Section", "Section"),
    ("Theorem", "Theorem"),
    ("short_note", "note"),
    ("verbose_note", "note"),
    ("outer_note", "note"),
    ("astral_emph", "emph"),
    ("astral_note", "note"),
])
def test_every_character_of_a_type_word_and_nothing_around_it(document, word, name):
    description = DESCRIPTIONS[name]
    (line, start), (end_line, end) = document.workspace.marks["doc.kob"].range(word)
    assert end_line == line
    for character in range(start, end):
        assert hover_at(document, line, character) == description, character
    # The dot before the word and the character just past it (a space, a
    # colon or a line break) are not on the word.
    assert hover_at(document, line, start - 1) == ""
    assert hover_at(document, line, end) == ""


def test_an_environment_reads_the_same_as_short_inner_verbose_inner_and_outer(document):
    marks = document.workspace.marks["doc.kob"]
    descriptions = {form: hover_at(document, *marks.range(form)[0])
                    for form in ("short_note", "verbose_note", "outer_note")}
    assert descriptions == dict.fromkeys(descriptions, NOTE)


def test_a_multi_line_description_comes_back_unchanged(document):
    marks = document.workspace.marks["doc.kob"]
    assert hover_at(document, *marks.range("Chapter")[0]) == "A chapter.\nIt spans several sections."


@pytest.mark.parametrize("place", [
    "title", "meta_key", "meta_value", "text", "short_body", "verbose_body", "text_meta", "outer_body",
])
def test_no_description_off_the_type_words(document, place):
    assert document.analyzer.hover(document.at("doc.kob", place)) == ""


@pytest.mark.parametrize("line, character", [(0, 400), (2, 0), (400, 0)])
def test_no_description_past_the_text(document, line, character):
    assert hover_at(document, line, character) == ""


# Each template holds one type word; the name that its list defines gives a
# description there, which shows that the cursor is on a type word.
@pytest.mark.parametrize("template, unknown, known", [
    (".^{} Notes\n", "Appendix", "Section"),
    (".^{} Notes\n", "Theorem", "Chapter"),  # a kobject's name as a document part
    (".S A\n\n.^{}:\n\n  Stated.\n", "Section", "Theorem"),  # a document part's name as a kobject
    (".S A\n\n.^{}:\n\n  Words.\n", "quote", "note"),
    (".S A\n\nSee .^{}:x now.\n", "strong", "emph"),
    ('.S A\n\nSee "x".^{} now.\n', "strong", "emph"),
])
def test_a_type_word_that_its_list_does_not_define_has_no_description(load, template, unknown, known):
    descriptions = {}
    for name in (unknown, known):
        loaded = load({f"{name}.kob": template.format(name)})
        descriptions[name] = loaded.analyzer.hover(loaded.at(f"{name}.kob"))
    assert descriptions == {unknown: "", known: DESCRIPTIONS[known]}
