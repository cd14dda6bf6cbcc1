"""Go to definition: from an include's file name to the file, and from a
referencing place (short inner environment body, "@" or "#" label, meta-block
field) to the label that it names, searched in its own project only."""

import pytest
import yaml

from annotations import Annotations
from support import TEST_DIALECT, kobuan, span

# Two projects and a loose file beside them. Every value that "book" refers
# to is defined elsewhere in "book"; "far" and "loose" only outside it, and
# "intro" both in "book" and in "other".
WORKSPACE = {
    "book/Kobfile": "# the book\n",
    "book/main.kob": """\
.Section $title^Main
  $label_key^label: $label_value^$main[[main]]
  $see_key^see$see_colon^: $see_value^intro
  caption: $caption^intro
  # $meta_comment^see: intro

$text^Refs .$ref_type^ref:$ref_body^intro$past_ref^ and .ref:intr$ref_body_end^o, "a"@$at^thm-main, "b"#$hash^fig-tree.
Filters .eqref:$eqref_thm^thm-main .eqref:$eqref_intro^intro .figref:$figref_fig^fig-tree .figref:$figref_thm^thm-main.
Values .ref:$ref_dup^dup .eqref:$eqref_dup^dup .figref:$figref_dup^dup .emph:$emph_body^intro "x".$verbose_type^ref.intro.
Elsewhere .ref:$ref_far^far .ref:$ref_loose^loose .ref:$ref_nowhere^nowhere.
  see: $text_meta_see^thm-main
""",
    "book/chapters/one.kob": """\
.Section 𐌰𐌱 intro
  label: $intro[[intro]]

Text .ref:$ref_own^thm-main here.


.Theorem:
  label: $thm[[thm-main]]

  Stated.


.Figure:
  label: $fig[[fig-tree]]
  caption: A tree

  Drawn.
""",
    "book/chapters/two.kob": """\
.inc$include_keyword^lude ../$up^main.kob$past_include^
.include ../my $spaced^notes é.kob
.include $sibling^one.kob
.include $missing^missing.kob

.Chapter Two
  label: two

Back to .ref:$ref_main^main.


.Figure:
  label: $dup_figure[[dup]]

  Drawn.


.Section Dup
  label: $dup_section[[dup]]
""",
    "book/my notes é.kob": ".Section Notes\n",
    "other/Kobfile": "# another project\n",
    "other/far.kob": """\
.Section Far
  label: far


.Section Intro
  label: $far_intro[[intro]]

Here .ref:$ref_intro^intro.
""",
    "loose.kob": """\
.Section Loose
  label: loose

Also .ref:$loose_ref_intro^intro.
""",
}


@pytest.fixture
def book(load):
    return load(WORKSPACE)


def definition(loaded, relative, name):
    params = kobuan.DefinitionParams(loaded.doc(relative), loaded.position(relative, name))
    return loaded.analyzer.go_to_definition(params)


def location(loaded, relative, name):
    return loaded.workspace.uri(relative), loaded.workspace.marks[relative].range(name)


def found(result):
    return result.uri, span(result.range)


EMPTY = ("", ((0, 0), (0, 0)))


@pytest.mark.parametrize("source, cursor, target, label", [
    # Short inner environment: anywhere on it, body or type.
    ("book/main.kob", "ref_body", "book/chapters/one.kob", "intro"),
    ("book/main.kob", "ref_body_end", "book/chapters/one.kob", "intro"),
    ("book/main.kob", "ref_type", "book/chapters/one.kob", "intro"),
    ("book/chapters/two.kob", "ref_main", "book/main.kob", "main"),
    ("book/chapters/one.kob", "ref_own", "book/chapters/one.kob", "thm"),
    # The shorthands' labels.
    ("book/main.kob", "at", "book/chapters/one.kob", "thm"),
    ("book/main.kob", "hash", "book/chapters/one.kob", "fig"),
    # A field whose key refers to labels: its key, its colon and its value;
    # also in the meta block of a text block.
    ("book/main.kob", "see_key", "book/chapters/one.kob", "intro"),
    ("book/main.kob", "see_colon", "book/chapters/one.kob", "intro"),
    ("book/main.kob", "see_value", "book/chapters/one.kob", "intro"),
    ("book/main.kob", "text_meta_see", "book/chapters/one.kob", "thm"),
    # eqref takes kobjects' labels only, figref figures' only; ref takes the
    # later of two labels "dup" in one document, the filters the figure's.
    ("book/main.kob", "eqref_thm", "book/chapters/one.kob", "thm"),
    ("book/main.kob", "figref_fig", "book/chapters/one.kob", "fig"),
    ("book/main.kob", "ref_dup", "book/chapters/two.kob", "dup_section"),
    ("book/main.kob", "eqref_dup", "book/chapters/two.kob", "dup_figure"),
    ("book/main.kob", "figref_dup", "book/chapters/two.kob", "dup_figure"),
    # Each project answers from its own documents.
    ("other/far.kob", "ref_intro", "other/far.kob", "far_intro"),
])
def test_a_reference_leads_to_its_label(book, source, cursor, target, label):
    uri, label_range = location(book, target, label)
    assert found(definition(book, source, cursor)) == (uri, label_range)


@pytest.mark.parametrize("source, cursor", [
    ("book/main.kob", "ref_far"),  # defined in another project only
    ("book/main.kob", "ref_loose"),  # defined in the loose files' project only
    ("loose.kob", "loose_ref_intro"),  # defined in both projects, not among the loose files
    ("book/main.kob", "ref_nowhere"),
    ("book/main.kob", "eqref_intro"),  # a section's label, not a kobject's
    ("book/main.kob", "figref_thm"),  # a theorem's label, not a figure's
    ("book/main.kob", "past_ref"),
    ("book/main.kob", "label_value"),  # label itself refers to nothing
    ("book/main.kob", "label_key"),
    ("book/main.kob", "caption"),
    ("book/main.kob", "meta_comment"),
    ("book/main.kob", "emph_body"),
    ("book/main.kob", "verbose_type"),
    ("book/main.kob", "text"),
    ("book/main.kob", "title"),
    ("book/chapters/two.kob", "include_keyword"),
    ("book/chapters/two.kob", "past_include"),
])
def test_no_definition(book, source, cursor):
    assert found(definition(book, source, cursor)) == EMPTY


def test_definitions_follow_the_text_of_the_last_change(book):
    # The label moves down a row and thm-main goes away.
    moved = Annotations(".Section Moved\n  caption: c\n  label: $intro[[intro]]\n")
    book.analyzer.document_did_change(book.doc("book/chapters/one.kob"), moved.text)
    assert found(definition(book, "book/main.kob", "ref_body")) == (book.workspace.uri("book/chapters/one.kob"),
                                                                     moved.range("intro"))
    assert found(definition(book, "book/main.kob", "at")) == EMPTY


def test_each_shorthand_resolves_through_its_own_references(load, tmp_path):
    dialect = yaml.safe_load(TEST_DIALECT)
    dialect["shorthands"]["hash"]["references"] = [{"meta_key": "label", "structure_type": "kobject"}]
    dialect_path = tmp_path / "hash-for-kobjects.yaml"
    dialect_path.write_text(yaml.safe_dump(dialect), encoding="utf-8")
    loaded = load({"doc.kob": """\
.Section Intro
  label: $intro[[intro]]

See "a"@$at_intro^intro, "b"#$hash_intro^intro and "c"#$hash_thm^thm.


.Theorem:
  label: $thm[[thm]]

  Stated.
"""}, dialect=dialect_path)
    assert found(definition(loaded, "doc.kob", "at_intro")) == location(loaded, "doc.kob", "intro")
    assert found(definition(loaded, "doc.kob", "hash_intro")) == EMPTY
    assert found(definition(loaded, "doc.kob", "hash_thm")) == location(loaded, "doc.kob", "thm")


def test_columns_count_utf16_units_of_the_document_that_holds_the_label(load):
    # The label and the reference stand on the same row of two documents,
    # each after astral characters, so that converting with the wrong
    # document's columns shows.
    loaded = load({
        "Kobfile": "",
        "def.kob": """\
.Section 𐌰
  &😀 label: $astral[[𐌰𐌱-x]]


.Section B
  &𐌰𐌱 label: $plain[[plain]]
""",
        "use.kob": """\
.Section A
😀😀😀 .ref:𐌰$short^𐌱-x "😀"@$at^plain
""",
    })
    assert found(definition(loaded, "use.kob", "short")) == location(loaded, "def.kob", "astral")
    assert found(definition(loaded, "use.kob", "at")) == location(loaded, "def.kob", "plain")


@pytest.mark.parametrize("cursor, target", [
    ("up", "book/main.kob"),
    ("spaced", "book/my notes é.kob"),
    ("sibling", "book/chapters/one.kob"),
])
def test_an_include_leads_to_the_start_of_its_file(book, cursor, target):
    result = definition(book, "book/chapters/two.kob", cursor)
    # A percent-encoded URI of the resolved path, like every other location.
    assert found(result) == (book.workspace.path(target).resolve().as_uri(), ((0, 0), (0, 0)))


def test_an_absolute_include_stands_for_itself(load, tmp_path):
    target = tmp_path / "workspace" / "notes.kob"
    loaded = load({"sub/doc.kob": f".include ^{target}\n", "notes.kob": ".Section Notes\n"})
    assert found(definition(loaded, "sub/doc.kob", "")) == (target.resolve().as_uri(), ((0, 0), (0, 0)))


def test_an_include_of_a_missing_file_fails_with_the_file_system_error(book):
    with pytest.raises(RuntimeError, match="missing.kob"):
        definition(book, "book/chapters/two.kob", "missing")
