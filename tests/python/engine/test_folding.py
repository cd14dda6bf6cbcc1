"""Folding ranges: document parts, kobjects and blocks, in byte columns."""

from corpus import case
from support import load_text


def folds(analyzer, identifier):
    ranges = analyzer.folding_ranges(identifier)
    assert {r.kind for r in ranges} <= {"region"}
    return [((r.start_line, r.start_character), (r.end_line, r.end_character)) for r in ranges]


def test_the_worked_example_folds_its_part_blocks_and_kobject(tmp_path, test_dialect):
    example = case("document.txt", "Worked example")
    analyzer, identifier = load_text(tmp_path / "workspace", test_dialect, example.input)
    # .include intro.kob             line 0
    # .Section Results               line 2, meta block on 3
    # We measure ... / Second line.  lines 5-6
    # .Theorem:                      line 9, meta block on 10
    #   Every even number is even.   line 12
    assert folds(analyzer, identifier) == [
        ((2, 0), (13, 0)),  # the document part, to the end of the text
        ((5, 0), (7, 0)),  # the paragraph, through its line break
        ((9, 0), (13, 0)),  # the kobject
        ((12, 2), (12, 28)),  # the kobject's paragraph
    ]


def test_nested_structures_each_fold_and_columns_count_bytes(load):
    loaded = load({
        "a.kob": ".Section Grüße\n"
                 "  label: g\n"
                 "\n"
                 "Ünïcödé 😀 text\n"
                 "\n"
                 "\n"
                 ".Theorem:\n"
                 "\n"
                 "  Ein schöner Satz.\n"
    })
    assert folds(loaded.analyzer, loaded.doc("a.kob")) == [
        ((0, 0), (9, 0)),
        ((3, 0), (4, 0)),
        ((6, 0), (9, 0)),
        # 2 spaces and 17 characters, "ö" in two bytes: a byte column, not a UTF-16 one.
        ((8, 2), (8, 20)),
    ]


def test_a_document_without_parts_kobjects_or_blocks_folds_nothing(load):
    loaded = load({"a.kob": ".include b.kob\n.include c.kob\n", "empty.kob": ""})
    assert folds(loaded.analyzer, loaded.doc("a.kob")) == []
    assert folds(loaded.analyzer, loaded.doc("empty.kob")) == []


def test_folding_follows_the_edited_text(load):
    loaded = load({"a.kob": ".Section A\n  label: a\n"})
    assert folds(loaded.analyzer, loaded.doc("a.kob")) == [((0, 0), (2, 0))]
    loaded.analyzer.document_did_change(loaded.doc("a.kob"), ".include b.kob\n")
    assert folds(loaded.analyzer, loaded.doc("a.kob")) == []
