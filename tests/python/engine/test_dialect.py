"""A dialect that cannot be used is refused as a whole, with a message the
host can decode: the analyzer keeps its dialect and every loaded document
answers as before."""

import os

import pytest

from support import TEST_DIALECT, kobuan, span

DOCUMENTS = {
    "a.kob": (
        ".Sec^tion A\n"
        "  label: $label^intro\n"
        "\n"
        "See .ref:$use^intro and .$emph^emph:word here.\n"
    ),
}


def alias_bomb() -> str:
    """A few kilobytes that ask for a million references: 100 kobjects share
    a meta block of 100 fields that share a list of 100 references."""
    references = "[" + ", ".join(["{meta_key: label}"] * 100) + "]"
    fields = ", ".join([f"{{name: f0, references: &refs {references}}}"] +
                       [f"{{name: f{i}, references: *refs}}" for i in range(1, 100)])
    kobjects = [f"  - {{name: K{chr(97 + i // 26)}{chr(97 + i % 26)}, description: k, meta_block: *block}}"
                for i in range(1, 100)]
    first = f"  - {{name: Kaa, description: k, meta_block: &block {{optional_fields: [{fields}]}}}}\n"
    return TEST_DIALECT.replace("kobjects:\n", "kobjects:\n" + first + "\n".join(kobjects) + "\n", 1)


def write(tmp_path, name: str, content) -> str:
    path = tmp_path / name
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content, encoding="utf-8")
    return str(path)


def folder(tmp_path):
    (tmp_path / "folder.yaml").mkdir()
    return str(tmp_path / "folder.yaml")


def fifo(tmp_path):
    os.mkfifo(tmp_path / "fifo.yaml")
    return str(tmp_path / "fifo.yaml")


def large(tmp_path):
    with open(tmp_path / "large.yaml", "wb") as file:
        file.write(TEST_DIALECT.encode("utf-8"))
        file.truncate(8 * 1024 * 1024 + 1)
    return str(tmp_path / "large.yaml")


# id: (path of the bad dialect from tmp_path, error type, part of the message)
BAD_DIALECTS = {
    "folder": (folder, RuntimeError, "is a folder, not a file"),
    "fifo": (fifo, RuntimeError, "is not a regular file"),
    "device": (lambda tmp_path: "/dev/zero", RuntimeError, "is not a regular file"),
    "too-large": (large, RuntimeError, "is larger than 8 MiB"),
    "nul-in-path": (lambda tmp_path: write(tmp_path, "good.yaml", TEST_DIALECT) + "\0.yaml", ValueError,
                    "contains a NUL character"),
    "not-yaml": (lambda tmp_path: write(tmp_path, "d.yaml", TEST_DIALECT + "kobjects: [\n"), RuntimeError,
                 "yaml-cpp: error at line"),
    "missing-description": (lambda tmp_path: write(tmp_path, "d.yaml", TEST_DIALECT.replace(
        "    description: A proven statement.\n", "")), RuntimeError,
        r"^kobjects\[0\] \(Theorem\) at line \d+, column 5: 'description' is missing$"),
    "description-not-utf8": (lambda tmp_path: write(tmp_path, "d.yaml", TEST_DIALECT.encode("utf-8").replace(
        b"A proven statement.", b"A proven caf\xe9.")), RuntimeError, r"not valid UTF-8: '\\xE9'"),
    "unwritable-name": (lambda tmp_path: write(tmp_path, "d.yaml", TEST_DIALECT.replace(
        "name: Theorem", "name: theorem lower")), RuntimeError, "the name 'theorem lower' cannot be written"),
    "duplicate-name": (lambda tmp_path: write(tmp_path, "d.yaml", TEST_DIALECT.replace(
        "name: Figure", "name: Theorem")), RuntimeError, "the kobject 'Theorem' is declared twice"),
    "unknown-key": (lambda tmp_path: write(tmp_path, "d.yaml", TEST_DIALECT.replace(
        "    fragile: true\n", "    fragil: true\n")), RuntimeError, "unknown key 'fragil'"),
    "unwritable-implicit": (lambda tmp_path: write(tmp_path, "d.yaml", TEST_DIALECT.replace(
        "implicit_outer_environment: note", "implicit_outer_environment: side note")), RuntimeError,
        "the implicit_outer_environment 'side note' cannot be written"),
    "alias-bomb": (lambda tmp_path: write(tmp_path, "d.yaml", alias_bomb()), RuntimeError,
                   "expands to more than 250000 entries"),
}


def answers(loaded) -> tuple:
    """What the document answers where the dialect matters: a description,
    a reference and its definition, completion after the type, tokens."""
    analyzer, doc = loaded.analyzer, loaded.doc("a.kob")
    definition = analyzer.go_to_definition(kobuan.DefinitionParams(doc, loaded.position("a.kob", "use")))
    completion = analyzer.complete(kobuan.CompletionParams(
        doc, loaded.position("a.kob", "use"), kobuan.CompletionContext(kobuan.TriggerCharacter, ":")))
    return (
        analyzer.hover(loaded.at("a.kob")),
        analyzer.hover(loaded.at("a.kob", "emph")),
        (definition.uri, span(definition.range)),
        sorted(item.label for item in completion),
        list(analyzer.semantic_tokens(doc)),
        [d.message for d in analyzer.diagnose(doc)],
    )


@pytest.mark.parametrize("make, error, message", BAD_DIALECTS.values(), ids=BAD_DIALECTS.keys())
def test_a_refused_dialect_changes_nothing(load, tmp_path, make, error, message):
    loaded = load(DOCUMENTS)
    before = answers(loaded)
    assert before[0] == "A section of the document."
    assert before[2][0] == loaded.workspace.uri("a.kob")

    with pytest.raises(error, match=message):
        loaded.analyzer.set_dialect(make(tmp_path))
    assert answers(loaded) == before

    # A change after the failure is read with the dialect still in force.
    loaded.analyzer.document_did_change(loaded.doc("a.kob"), loaded.workspace.text("a.kob").replace("intro", "start"))
    definition = loaded.analyzer.go_to_definition(kobuan.DefinitionParams(loaded.doc("a.kob"),
                                                                          loaded.position("a.kob", "use")))
    assert span(definition.range) == ((1, 9), (1, 14))



def test_an_undeclared_implicit_environment_is_a_warning(load, tmp_path):
    loaded = load(DOCUMENTS)
    assert loaded.analyzer.dialect_warnings() == []
    loaded.analyzer.set_dialect(write(tmp_path, "d.yaml", TEST_DIALECT.replace(
        "implicit_outer_environment: note", "implicit_outer_environment: aside")))
    [warning] = loaded.analyzer.dialect_warnings()
    assert warning.startswith("top level at line ")
    assert warning.endswith(": implicit_outer_environment names no environment of the dialect: 'aside'")
    assert loaded.analyzer.hover(loaded.at("a.kob")) == "A section of the document."
