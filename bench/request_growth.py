#!/usr/bin/python3
"""How each request grows with the document: every fuzzing seed repeated to
two sizes four times apart, every request the analyzer fuzzer makes run on
each through the module, and the requests whose time grows more than six
times printed (a cost that grows with the square of the text grows sixteen
times). Each size runs in a process of its own.

  bench/request_growth.py [--build build] [--size 50000] [--seeds fuzz/corpus]
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
# The fuzzer's dialect, written in its source.
DIALECT = (ROOT / "fuzz" / "AnalyzerFuzzer.cpp").read_text().split('R"(')[1].split(')"')[0]


def measure(build: Path, data: bytes) -> dict:
    """Milliseconds per request on the text, as the analyzer fuzzer asks."""
    sys.path.insert(0, str(build / "python"))
    import kobuan as k

    root = Path(tempfile.mkdtemp())
    (root / "sub").mkdir()
    (root / "dialect.yaml").write_text(DIALECT)
    (root / "Kobfile").write_text("builder:\n  bibtex: refs.bib\n")
    (root / "sub" / "other.kob").write_text(".Section Other\n  label: other\n\nSee .ref:doc and \"x\"#doc.\n")
    (root / "doc.kob").write_text(".Section Doc\n  label: doc\n")
    analyzer = k.KobuAnalyzer()
    analyzer.set_dialect(str(root / "dialect.yaml"))
    analyzer.load_workspace(root.as_uri())
    analyzer.set_token_types(["keyword", "string", "property", "comment"])
    document = k.TextDocumentIdentifier((root / "doc.kob").as_uri())
    times = collections.defaultdict(float)

    def timed(name, run):
        start = time.perf_counter()
        try:
            run()
        except Exception:  # an include that does not exist, a refused rename: still timed
            pass
        times[name] += (time.perf_counter() - start) * 1000

    text = data.decode("utf-8", "replace")
    timed("change", lambda: analyzer.document_did_change(document, text))
    everywhere = k.Range(k.Position(0, 0), k.Position(2**32 - 1, 0))
    for name, run in [("diagnose", lambda: analyzer.diagnose(document)),
                      ("folding", lambda: analyzer.folding_ranges(document)),
                      ("tokens", lambda: analyzer.semantic_tokens(document)),
                      ("explain", lambda: analyzer.explain_syntax(document)),
                      ("check", lambda: analyzer.check(document)),
                      ("actions", lambda: analyzer.code_actions(document, everywhere)),
                      ("symbols", lambda: analyzer.document_symbols(document)),
                      ("links", lambda: analyzer.document_links(document)),
                      ("lenses", lambda: analyzer.code_lenses(document)),
                      ("hints", lambda: analyzer.inlay_hints(document, everywhere)),
                      ("workspace symbols", lambda: analyzer.workspace_symbols(text[:8]))]:
        timed(name, run)
    for i in range(min(24, len(data))):
        place = k.Position(data[i] % 8, data[(i * 7) % len(data)] % 48)
        timed("hover", lambda: analyzer.hover(k.TextDocumentPositionParams(document, place)))
        timed("definition", lambda: analyzer.go_to_definition(k.DefinitionParams(document, place)))
        timed("references", lambda: analyzer.references(k.ReferenceParams(document, place, True)))
        timed("rename", lambda: analyzer.rename(k.RenameParams(document, place, "renamed")))
        for trigger in ".:#@":
            context = k.CompletionContext(k.CompletionTriggerKind.TriggerCharacter, trigger)
            timed("completion", lambda: analyzer.complete(k.CompletionParams(document, place, context)))
    return times


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=Path(os.environ.get("KOBU_BUILD_DIR", ROOT / "build")))
    parser.add_argument("--size", type=int, default=50_000, help="the smaller size in bytes; the larger is 4 times it")
    parser.add_argument("--seeds", type=Path, default=ROOT / "fuzz" / "corpus")
    parser.add_argument("--measure", type=Path, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        print(json.dumps(measure(args.build.resolve(), args.measure.read_bytes())))
        return 0
    print(f"seed, then each request that grew more than 6 times from {args.size:,} to {4 * args.size:,} bytes (ms)")
    with tempfile.TemporaryDirectory() as folder:
        for seed in sorted(args.seeds.iterdir()):
            piece = seed.read_bytes()[:4096]
            if not piece:
                continue
            found = []
            for size in (args.size, 4 * args.size):
                text = Path(folder) / "text"
                text.write_bytes((piece * (size // len(piece) + 1))[:size])
                out = subprocess.run([sys.executable, __file__, "--build", str(args.build), "--measure", str(text)],
                                     capture_output=True, text=True, check=True).stdout
                found.append(json.loads(out))
            grown = [f"{name} {found[0].get(name, 0):.0f} -> {ms:.0f}" for name, ms in found[1].items()
                     if ms > 20 and ms > 6 * max(found[0].get(name, 0), 1)]
            print(f"{seed.name:14} {'; '.join(grown)}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
