"""The `kobu` command: `kobu check` and `kobu serve`."""

import argparse
import logging
import sys
from pathlib import Path
from typing import Optional

from kobu import __version__
from kobu.engine import DEFAULT_DIALECT, UsageError, import_engine, load_dialect, require_dialect_file

USAGE_ERROR = 2


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="kobu", description="Checks Kobu documents and serves them to editors.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    check = commands.add_parser(
        "check",
        help="print the diagnostics of Kobu documents",
        description="Loads the project of each folder or file (the nearest folder with a Kobfile, "
        "upward; outside any project, the folder itself or the file alone) and prints every diagnostic "
        "of the documents named as path:line:column: severity: message [code]. Exit status: 0 when clean, 1 "
        "when there are errors (with --strict, or warnings), 2 for bad usage or a bad dialect.",
    )
    check.add_argument("--dialect", metavar="FILE", type=Path, help="dialect file (default: the default dialect)")
    check.add_argument("--format", choices=["text", "json", "github"], default="text",
                       help="text: path:line:column: severity: message [code], with a summary (the default); "
                       "json: one object per diagnostic a line; github: workflow annotations")
    check.add_argument("--strict", action="store_true", help="exit with status 1 on warnings too")
    check.add_argument("paths", metavar="PATH", type=Path, nargs="+", help="a Kobu document or a folder of them")

    serve = commands.add_parser(
        "serve",
        help="run the language server over stdio",
        description="Runs the Kobu language server over standard input and output. The dialect is the "
        "one given here, else the client's initializationOptions {\"dialect\": path}, else the default.",
    )
    serve.add_argument("--dialect", metavar="FILE", type=Path, help="dialect file, ahead of the client's choice")
    return parser


def main(argv: Optional[list[str]] = None) -> int:
    args = _parser().parse_args(argv)
    try:
        if args.command == "check":
            return _check(args.dialect or DEFAULT_DIALECT, args.paths, args.format, args.strict)
        return _serve(args.dialect)
    except UsageError as error:
        print(f"kobu {args.command}: {error}", file=sys.stderr)
        return USAGE_ERROR


def _start_engine(command: str, dialect: Optional[Path]):
    """The engine's analyzer, with `dialect` loaded when one is given."""
    if dialect is not None:
        require_dialect_file(dialect)
    kobuan = import_engine()
    analyzer = kobuan.KobuAnalyzer()
    if dialect is not None:
        for warning in load_dialect(analyzer, dialect):
            print(f"kobu {command}: warning: {warning}", file=sys.stderr)
    return analyzer


def _check(dialect: Path, paths: list[Path], output_format: str, strict: bool) -> int:
    missing = [str(path) for path in paths if not path.exists()]
    if missing:
        raise UsageError(f"no such file or folder: {', '.join(missing)}")
    analyzer = _start_engine("check", dialect)
    # Imported only once the engine loads: the module imports kobuan.
    from kobu import check

    try:
        return check.run(analyzer, paths, sys.stdout, output_format=output_format, strict=strict)
    except (OSError, RuntimeError, ValueError) as error:
        # A folder that cannot be read, or a path the engine refuses.
        raise UsageError(str(error)) from None


def _serve(dialect: Optional[Path]) -> int:
    # Standard output carries the protocol; everything else goes to standard error,
    # ordinary events included, but not pygls's report of every message it sends.
    logging.basicConfig(stream=sys.stderr, level=logging.INFO, format="kobu serve: %(levelname)s: %(message)s")
    logging.getLogger("pygls").setLevel(logging.WARNING)
    analyzer = _start_engine("serve", dialect)
    # Imported only once the engine loads: the module imports kobuan.
    from kobu import server

    return server.create_server(analyzer, dialect).start_io()
