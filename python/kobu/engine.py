"""Starting the analysis engine: importing `kobuan` and loading a dialect."""

import importlib
from pathlib import Path


def _default_dialect() -> Path:
    """dialects/default.yaml of the source tree, or of an installation
    share/kobu/dialects/default.yaml under the prefix that holds the package
    as lib/kobu/python/kobu."""
    package = Path(__file__).resolve().parent
    source_tree = package.parent.parent / "dialects" / "default.yaml"
    if source_tree.is_file():
        return source_tree
    return package.parent.parent.parent.parent / "share" / "kobu" / "dialects" / "default.yaml"


DEFAULT_DIALECT = _default_dialect()


class UsageError(Exception):
    """Kobu cannot run as asked (bad arguments, a bad dialect, no engine);
    the message is meant for the user."""


def import_engine():
    """Returns the module `kobuan`, or raises `UsageError` saying how to build it."""
    try:
        return importlib.import_module("kobuan")
    except ImportError as error:
        raise UsageError(
            f"cannot import the engine module kobuan ({error}); build it with scripts/build, "
            "or point KOBU_BUILD_DIR at the build folder"
        ) from None


def require_dialect_file(dialect: Path) -> None:
    """Refuses a dialect path that names nothing or a folder; the engine
    refuses what else cannot be read as a dialect."""
    if dialect.is_dir():
        raise UsageError(f"the dialect is a folder, not a file: {dialect}")
    if not dialect.exists():
        raise UsageError(f"dialect file not found: {dialect}")


def load_dialect(analyzer, dialect: Path) -> list[str]:
    """Makes `dialect` the active dialect, or raises `UsageError` with the
    reason; returns what the file gets wrong without failing, for the user."""
    require_dialect_file(dialect)
    try:
        analyzer.set_dialect(str(dialect.resolve()))
    except Exception as error:
        # The engine's message names what is wrong in the file.
        raise UsageError(f"cannot load dialect {dialect}: {error}") from None
    return [f"dialect {dialect}: {warning}" for warning in analyzer.dialect_warnings()]
