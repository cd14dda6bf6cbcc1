"""The writer's guide (docs/writing-kobu.md): every example parses as the guide
says. A block marked `kobu` is a whole document without errors, one marked
`kobu error` has a syntax error, and a `yaml` block is a dialect that loads,
with which the `kobu` example right after it is clean."""

import re

from check_fixtures import EXPECTED
from documentation import guide_examples as examples

DIAGNOSTIC = re.compile(r"^(.*?):\d+:\d+: error: .*?(?: \[([a-z-]+)\])?$", re.MULTILINE)
# The examples stand alone: what they include and refer to is elsewhere, and
# some use a dialect of their own, so only syntax errors count.
CHECKS = {code for code, _, _ in EXPECTED}


def test_the_guide_holds_each_kind_of_example():
    infos = {example.info for example in examples()}
    assert {"kobu", "kobu error", "yaml"} <= infos


def check(kobu, folder) -> set[str]:
    """The documents under `folder` with errors, by file name."""
    finished = kobu.run("check", folder)
    assert finished.returncode in (0, 1), finished.stderr
    return {path.rsplit("/", 1)[-1] for path, code in DIAGNOSTIC.findall(finished.stdout) if code not in CHECKS}


def test_every_kobu_example_parses_as_the_guide_says(kobu, tmp_path):
    written = {}
    for example in examples():
        if example.info.startswith("kobu"):
            name = f"line-{example.line}.kob"
            (tmp_path / name).write_text(example.text, encoding="utf-8")
            written[name] = example.info == "kobu error"
    assert check(kobu, tmp_path) == {name for name, has_error in written.items() if has_error}


def test_the_dialect_example_loads_and_its_document_is_clean(kobu, tmp_path):
    found = examples()
    index = next(i for i, example in enumerate(found) if example.info == "yaml")
    dialect, document = found[index], found[index + 1]
    assert document.info == "kobu"
    (tmp_path / "letters.yaml").write_text(dialect.text, encoding="utf-8")
    (tmp_path / "letters").mkdir()
    (tmp_path / "letters" / "letters.kob").write_text(document.text, encoding="utf-8")
    finished = kobu.run("check", "--dialect", "letters.yaml", "letters", cwd=tmp_path)
    assert (finished.returncode, finished.stdout, finished.stderr) == (0, "checked 1 document: no errors\n", "")
