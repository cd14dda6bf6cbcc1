"""What a reference points at, shown where the reference stands: the hover
of each kind of reference, inlay hints after references, and code lenses
above labelled structures with the places that refer to them."""

import pytest

from support import kobuan, span

FILES = {
    "a.kob": (
        ".Section Intro\n"
        "  label: sec-intro\n"
        "  see: $see[[thm$see^-a]]\n"
        "\n"
        'See .ref:$ref[[th$ref^m-a]], "this"#$hash[[sec-in$hash^tro]], "it"@$at[[fig$at^-x]] and '
        ".eqref:$eqref[[sec-$eqref^intro]].\n"
    ),
    "b.kob": (
        ".Chapter Part\n"
        "  label: ch\n"
        "\n"
        "\n"
        ".Theorem:\n"
        "  label: thm-a\n"
        "  caption: Growth *fast*\n"
        "\n"
        "  Every number\n"
        "    is a number.\n"
        "\n"
        "  Second line.\n"
        "  Third line.\n"
    ),
    "inner/Kobfile": "",
    "inner/c.kob": ".Section Inner\n  label: in\n\nSee .ref:$inner^in and .ref:$outer^thm-a.\n",
}

REF, HASH, AT, EQREF = "A reference to a label.", "A numbered reference.", "A named reference.", \
    "A reference to a kobject's label."
THEOREM = ("**Theorem** Growth \\*fast\\*\n\n`thm-a` in `b.kob`, line 5\n\n"
           "```kobu\nEvery number\n  is a number.\n\nSecond line.\n```")


@pytest.fixture
def loaded(load):
    return load(FILES)


def hover(loaded, relative, name):
    return loaded.analyzer.hover(loaded.at(relative, name))


def test_a_hover_on_each_kind_of_reference_shows_its_description_and_its_target(loaded):
    intro_line = loaded.workspace.text("a.kob").splitlines()[4]
    section = f"**Section** Intro\n\n`sec-intro` in `a.kob`, line 1\n\n```kobu\n{intro_line}\n```"
    assert hover(loaded, "a.kob", "ref") == f"{REF}\n\n---\n\n{THEOREM}"
    assert hover(loaded, "a.kob", "hash") == f"{HASH}\n\n---\n\n{section}"
    # A field has no description of its own.
    assert hover(loaded, "a.kob", "see") == THEOREM


def test_a_hover_on_a_reference_to_nothing_says_so(loaded):
    assert hover(loaded, "a.kob", "at") == f"{AT}\n\n---\n\n`fig-x`: nothing in the project that this can refer to " \
                                           "declares it."
    # The label exists, but on a section, which this reference may not name.
    assert hover(loaded, "a.kob", "eqref").endswith("`sec-intro`: nothing in the project that this can refer to "
                                                    "declares it.")


def test_a_hover_resolves_in_the_nearest_project_and_names_the_file_from_its_folder(loaded):
    assert hover(loaded, "inner/c.kob", "inner").endswith("`in` in `c.kob`, line 1\n\n```kobu\n"
                                                          "See .ref:in and .ref:thm-a.\n```")
    # The outer project's theorem is not the inner project's.
    assert hover(loaded, "inner/c.kob", "outer").endswith("nothing in the project that this can refer to declares it.")


def test_a_hover_beside_a_reference_shows_nothing(load):
    loaded = load({"a.kob": ".Section S\n  $key^label: x\n  $see_key^see: x\n\nSee$before^ .ref:x$after^ there.\n"})
    assert [hover(loaded, "a.kob", name) for name in ("key", "see_key", "before", "after")] == ["", "", "", ""]


def test_a_target_without_text_or_structure_shows_its_place_alone(load):
    loaded = load({"a.kob": ".Section S\n  label: x\n\n\n.Section T\n\nSee .ref:$ref^x.\n",
                   "b.kob": ".Section B\n\nA paragraph.\n  label: p\n\nSee .ref:$ref^p.\n"})
    assert hover(loaded, "a.kob", "ref").endswith("**Section** S\n\n`x` in `a.kob`, line 1")
    # A paragraph's meta block: the paragraph is the structure, with its label as name.
    assert "`p` in `b.kob`" in hover(loaded, "b.kob", "ref")


def hints(loaded, relative, lines=(0, 100)):
    whole = kobuan.Range(kobuan.Position(lines[0], 0), kobuan.Position(lines[1], 0))
    return [(hint.label, (hint.position.line, hint.position.character), hint.tooltip)
            for hint in loaded.analyzer.inlay_hints(loaded.doc(relative), whole)]


def test_inlay_hints_follow_each_reference_with_its_targets_title(loaded):
    marks = loaded.workspace.marks["a.kob"]
    theorem = ("Growth *fast*", "Theorem Growth *fast*")
    assert hints(loaded, "a.kob") == [
        (theorem[0], marks.range("see")[1], theorem[1]),
        (theorem[0], marks.range("ref")[1], theorem[1]),
        ("Intro", marks.range("hash")[1], "Section Intro"),
    ]
    # Only the references that end in the range.
    assert hints(loaded, "a.kob", (2, 3)) == [(theorem[0], marks.range("see")[1], theorem[1])]


def test_an_inlay_hint_of_a_target_without_a_title_names_its_type_and_label(load):
    loaded = load({"a.kob": ".Section S\n\n.Theorem:\n  label: t\n\n  T.\n\n\nSee .ref:t.\n"})
    assert [label for label, _, _ in hints(loaded, "a.kob")] == ["Theorem t"]


def lenses(loaded, relative):
    return [(span(lens.range)[0], lens.title, [(location.uri.rsplit("/", 1)[1], span(location.range))
                                               for location in lens.locations])
            for lens in loaded.analyzer.code_lenses(loaded.doc(relative))]


def test_a_code_lens_above_each_labelled_structure_counts_and_lists_what_refers_to_it(loaded):
    a = loaded.workspace.marks["a.kob"]
    assert lenses(loaded, "b.kob") == [
        ((0, 0), "0 references", []),
        ((4, 0), "2 references", [("a.kob", a.range("see")), ("a.kob", a.range("ref"))]),
    ]
    # Every use of the label counts, as find references lists them.
    assert lenses(loaded, "a.kob") == [((0, 0), "2 references", [("a.kob", a.range("hash")),
                                                                 ("a.kob", a.range("eqref"))])]


def test_code_lenses_follow_edits_and_skip_structures_without_labels(loaded):
    loaded.analyzer.document_did_change(loaded.doc("a.kob"), ".Section Intro\n\nSee .ref:ch and .ref:ch.\n")
    assert lenses(loaded, "a.kob") == []
    assert [title for _, title, _ in lenses(loaded, "b.kob")] == ["2 references", "0 references"]
    assert loaded.analyzer.code_lenses(kobuan.TextDocumentIdentifier(loaded.workspace.uri("none.kob"))) == []
