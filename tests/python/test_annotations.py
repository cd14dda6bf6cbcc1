import pytest

from annotations import Annotations


def test_marks_are_stripped_and_counted_in_utf16_units():
    marks = Annotations("a😀é^b\n.ref:$use[[x$inner[[y]]]] z\n😀😀$end^")
    assert marks.text == "a😀éb\n.ref:xy z\n😀😀"
    # The astral character counts two units, the accented letter one.
    assert marks.point() == (0, 4)
    assert marks.range("use") == ((1, 5), (1, 7))
    assert marks.range("inner") == ((1, 6), (1, 7))
    assert marks.point("end") == (2, 4)


def test_repeated_names_collect_every_mark():
    marks = Annotations("[[a]] [[b]]\n$p^x $p^y")
    assert marks.ranges() == [((0, 0), (0, 1)), ((0, 2), (0, 3))]
    assert marks.points("p") == [(1, 0), (1, 2)]


def test_a_dollar_sign_without_a_mark_stays_text():
    marks = Annotations("$x$ and $$ ^")
    assert marks.text == "$x$ and $$ "
    assert marks.point() == (0, 11)


@pytest.mark.parametrize("text", ["a]]", "[[a", "^ ^"])
def test_malformed_or_ambiguous_marks_are_refused(text):
    with pytest.raises(ValueError):
        Annotations(text).point()
