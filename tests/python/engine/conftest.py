"""Fixtures for the engine's own tests: a small test dialect, and analyzers
loaded on annotated workspaces."""

import pytest

from support import TEST_DIALECT, Loaded, kobuan


@pytest.fixture(scope="session")
def test_dialect(tmp_path_factory):
    path = tmp_path_factory.mktemp("dialect") / "test.yaml"
    path.write_text(TEST_DIALECT, encoding="utf-8")
    return path


@pytest.fixture
def load(workspace, test_dialect):
    """load(files, dialect=None) writes the annotated files, then returns a
    fresh analyzer with the dialect (the test dialect by default) and the
    workspace loaded."""

    def make(files: dict[str, str], dialect=None) -> Loaded:
        written = workspace(files)
        analyzer = kobuan.KobuAnalyzer()
        analyzer.set_dialect(str(dialect or test_dialect))
        analyzer.load_workspace(written.root.resolve().as_uri())
        return Loaded(analyzer, written)

    return make
