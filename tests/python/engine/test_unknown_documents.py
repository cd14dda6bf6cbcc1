"""Requests about documents that no project holds give the empty result of
their kind; a URI that is not a file URI is refused. Each request runs in a
fresh interpreter, so that a crash fails its test instead of the test run."""

import ast
import textwrap

import pytest

from support import run_isolated

EMPTY_LOCATION = ("", ((0, 0), (0, 0)))
POSITIONS = [(0, 0), (0, 3), (2, 1), (99, 99)]

# request: (code giving `result` from `analyzer`, `document` and `position`, its empty result)
REQUESTS = {
    "hover": ("analyzer.hover(kobuan.TextDocumentPositionParams(document, position))", ""),
    "semantic_tokens": ("analyzer.semantic_tokens(document)", []),
    "go_to_definition": ("analyzer.go_to_definition(kobuan.DefinitionParams(document, position))", EMPTY_LOCATION),
    "complete": ("analyzer.complete(kobuan.CompletionParams(document, position, "
                 "kobuan.CompletionContext(kobuan.TriggerCharacter, '.')))", []),
    "references": ("analyzer.references(kobuan.ReferenceParams(document, position, True))", []),
    "rename": ("analyzer.rename(kobuan.RenameParams(document, position, 'new'))", {}),
    "folding_ranges": ("analyzer.folding_ranges(document)", []),
    "diagnose": ("analyzer.diagnose(document)", []),
    "document_did_change": ("analyzer.document_did_change(document, '.Section A\\n  label: a\\n')", None),
    "open_document": ("analyzer.open_document(document)", None),
    "close_document": ("analyzer.close_document(document)", None),
    "rename_files": ("analyzer.rename_files([(document.uri, document.uri[:-4] + '-renamed.kob')])", {}),
    "did_delete_files": ("analyzer.did_delete_files([document.uri])", None),
}

# state: code that prepares `analyzer` and `uri`, with `root` the workspace folder
STATES = {
    "before-load": "uri = (root / 'a.kob').as_uri()",
    "unknown-file": "analyzer.load_workspace(root.as_uri())\nuri = (root / 'missing' / 'none.kob').as_uri()",
    "folder": "analyzer.load_workspace(root.as_uri())\nuri = root.as_uri()",
    "deleted": "analyzer.load_workspace(root.as_uri())\n"
               "(root / 'a.kob').unlink()\n"
               "analyzer.did_delete_files([(root / 'a.kob').as_uri()])\n"
               "uri = (root / 'a.kob').as_uri()",
}

CHILD = """
import pathlib
import kobuan

def plain(value):
    if isinstance(value, kobuan.Location):
        r = value.range
        return (value.uri, ((r.start.line, r.start.character), (r.end.line, r.end.character)))
    if isinstance(value, kobuan.WorkspaceEdit):
        return {{uri: len(edits) for uri, edits in value.changes.items()}}
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value

root = pathlib.Path({root!r})
analyzer = kobuan.KobuAnalyzer()
analyzer.set_dialect({dialect!r})
{state}
document = kobuan.TextDocumentIdentifier(uri)
results = []
for line, character in {positions!r}:
    position = kobuan.Position(line, character)
    try:
        results.append(plain({request}))
    except ValueError as error:
        results.append("ValueError: " + str(error))
print(repr(results))
print(repr(plain(analyzer.folding_ranges(document)) if uri.startswith("file://") else []))
"""


@pytest.fixture
def root(tmp_path):
    folder = tmp_path / "workspace"
    (folder / "sub").mkdir(parents=True)
    text = ".Section A\n  label: a\n\nSee .ref:a and .ref:b here.\n"
    (folder / "a.kob").write_text(text, encoding="utf-8")
    (folder / "sub" / "b.kob").write_text(text.replace("label: a", "label: b"), encoding="utf-8")
    return folder


def run(root, dialect, state: str, request: str):
    code = CHILD.format(root=str(root), dialect=str(dialect), state=state, positions=POSITIONS, request=request)
    finished = run_isolated(textwrap.dedent(code))
    assert finished.returncode == 0, finished.stderr
    results, folds = finished.stdout.splitlines()
    return ast.literal_eval(results), ast.literal_eval(folds)


@pytest.mark.parametrize("state", STATES)
@pytest.mark.parametrize("request_name", REQUESTS)
def test_a_document_no_project_holds_gives_empty_results(root, test_dialect, state, request_name):
    code, empty = REQUESTS[request_name]
    results, folds = run(root, test_dialect, STATES[state], code)
    assert results == [empty] * len(POSITIONS)
    # Nor did the request leave a document with content behind.
    assert folds == []


@pytest.mark.parametrize("request_name", REQUESTS)
def test_a_uri_that_is_not_a_file_uri_is_refused(root, test_dialect, request_name):
    code, _ = REQUESTS[request_name]
    state = "analyzer.load_workspace(root.as_uri())\nuri = 'untitled:' + str(root / 'a.kob')"
    results, _ = run(root, test_dialect, state, code)
    assert results == ["ValueError: URI does not start with 'file://'"] * len(POSITIONS)
