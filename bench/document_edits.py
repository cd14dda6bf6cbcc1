#!/usr/bin/python3
"""A keystroke in a 1 MB document through the module: each edit in place
(document_did_edit) followed by diagnostics and semantic tokens, against a
whole-text change (document_did_change) of the same document followed by
the same requests. Times are medians, and the table gives each keystroke as
a share of the whole-text change measured in the same run, since this
machine is shared and noisy.

  bench/document_edits.py [--build build] [--size 1000000] [--rounds 15] [--document one-part]
"""

import argparse
import os
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def filled(start: str, piece, size: int) -> str:
    """`start`, then piece(0), piece(1) and so on, up to about `size` bytes."""
    parts = [start]
    total = len(start.encode("utf-8"))
    n = 0
    while total < size:
        parts.append(piece(n))
        total += len(parts[-1].encode("utf-8"))
        n += 1
    return "".join(parts)


def generated_document(size: int) -> str:
    """Sections with meta blocks, paragraphs of inline environments and
    references, kobjects, outer environments, math and comment lines, with
    labels that differ from section to section, up to about `size` bytes."""
    return filled(".include appendix/notation.kob\n\n", lambda n: (
        f".Section Part {n} \u00e9t\u00e9\n"
        f"  label: sec-{n}\n"
        f"% a comment line\n"
        f"  see: sec-{max(n - 1, 0)}\n\n"
        f"Text of part {n} with .emph:words, .ref:sec-{n} and \"the theorem\"#thm-{n} here,\n"
        f"a second line with $x^{n}$ and \"it\"@sec-{n} and \U0001F600 too.\n\n\n"
        f".Theorem:\n  label: thm-{n}\n\n  A statement .eqref:thm-{n} in a kobject.\n\n\n"
        f".quote:\n  source: part {n}\n\n  A quotation .ref:sec-{n}.\n\n\n"
        f"Closing paragraph of part {n}, long enough to look like prose that a writer types.\n\n\n"
    ), size)


def one_part_document(size: int) -> str:
    """The same blocks in one section, up to about `size` bytes: a document
    that is one long part."""
    return filled(".Section One long part \u00e9t\u00e9\n  label: sec-0\n\n", lambda n: (
        f"Text of part {n} with .emph:words, .ref:sec-0 and \"the theorem\"#thm-{n} here,\n"
        f"a second line with $x^{n}$ and \"it\"@sec-0 and \U0001F600 too.\n\n\n"
        f".Theorem:\n  label: thm-{n}\n\n  A statement .eqref:thm-{n} in a kobject.\n\n\n"
        f".quote:\n  source: part {n}\n  label: sec-q{n}\n\n  A quotation .ref:sec-0.\n\n"
        f"Closing paragraph of part {n}, long enough to look like prose that a writer types.\n\n\n"
    ), size)


# What --document names.
DOCUMENTS = {"parts": generated_document, "one-part": one_part_document}


def median_ms(run, rounds: int) -> float:
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=Path(os.environ.get("KOBU_BUILD_DIR", ROOT / "build")))
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--document", choices=DOCUMENTS, default="parts",
                        help="sections with their blocks, or the same blocks in one section")
    args = parser.parse_args()
    sys.path.insert(0, str(args.build.resolve() / "python"))
    import kobuan

    text = DOCUMENTS[args.document](args.size)
    lines = text.split("\n")
    middle = len(lines) // 2
    paragraph = next(i for i in range(middle, len(lines)) if lines[i].startswith("Text of part"))
    meta = next(i for i in range(middle, len(lines)) if lines[i].startswith("  label: sec-"))
    line_start = next(i for i in range(middle, len(lines)) if lines[i].startswith("Closing paragraph"))
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "Kobfile").write_text("")
        (root / "doc.kob").write_text(text, encoding="utf-8")
        analyzer = kobuan.KobuAnalyzer()
        analyzer.set_dialect(str(ROOT / "dialects" / "default.yaml"))
        analyzer.set_token_types(["keyword", "string", "property", "enum", "number", "comment", "type", "modifier",
                                  "operator"])
        analyzer.load_workspace(root.as_uri())
        identifier = kobuan.TextDocumentIdentifier((root / "doc.kob").as_uri())

        def answers():
            analyzer.diagnose(identifier)
            analyzer.semantic_tokens(identifier)

        def whole_text():
            analyzer.document_did_change(identifier, text)
            answers()

        def keystroke(line: int, character: int):
            state = {"inserted": False}

            def run():
                # An insertion, then its deletion: the text stays the same.
                if state["inserted"]:
                    edit = kobuan.TextEdit(kobuan.Range(kobuan.Position(line, character),
                                                        kobuan.Position(line, character + 1)), "")
                else:
                    edit = kobuan.TextEdit(kobuan.Range(kobuan.Position(line, character),
                                                        kobuan.Position(line, character)), "x")
                state["inserted"] = not state["inserted"]
                analyzer.document_did_edit(identifier, [edit])
                answers()
            return run

        whole_text()
        full = median_ms(whole_text, args.rounds)
        print(f"document of {len(text.encode('utf-8')):,} bytes, {len(lines):,} lines; medians of {args.rounds} rounds")
        print(f"{'change':<40} {'ms':>8} {'share':>8}")
        print(f"{'whole text + diagnose + tokens':<40} {full:8.2f} {'100%':>8}")
        print(f"{'  of which diagnose + tokens':<40} {median_ms(answers, args.rounds):8.2f}")
        for name, line, character in [("keystroke in a paragraph", paragraph, 10),
                                      ("keystroke in a meta block", meta, 9),
                                      ("keystroke at the start of a line", line_start, 0)]:
            took = median_ms(keystroke(line, character), args.rounds * 2)
            print(f"{name + ' + diagnose + tokens':<40} {took:8.2f} {took / full:8.1%}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
