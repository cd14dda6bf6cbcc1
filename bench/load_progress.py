#!/usr/bin/python3
"""What following a load costs: `load_workspace` against
`load_workspace_with_progress` (which reads in batches to report between
them) on the same generated workspace, alternating, in one run; the ratio is
what counts on a shared, noisy machine.

  PYTHONPATH=build/python bench/load_progress.py [--documents 3000] [--rounds 3]
"""

import argparse
import tempfile
import time
from pathlib import Path

import kobuan

ROOT = Path(__file__).resolve().parents[1]


def write_workspace(root: Path, documents: int) -> None:
    (root / "Kobfile").write_text("")
    for i in range(documents):
        folder = root / f"part{i // 100}"
        folder.mkdir(exist_ok=True)
        (folder / f"d{i}.kob").write_text(
            f".Section S{i}\n  label: l{i}\n\nText with .ref:l{(i + 1) % documents} and \"it\"#l{i // 2}.\n" * 3
        )


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--documents", type=int, default=3000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        write_workspace(root, args.documents)
        times = {"plain": [], "with progress": []}
        reports = 0
        for _ in range(args.rounds):
            for kind in times:
                analyzer = kobuan.KobuAnalyzer()
                analyzer.set_dialect(str(ROOT / "dialects" / "default.yaml"))
                start = time.perf_counter()
                if kind == "plain":
                    analyzer.load_workspace(root.as_uri())
                else:
                    counts = []
                    analyzer.load_workspace_with_progress(root.as_uri(), lambda done, total: counts.append(done))
                    reports = len(counts)
                times[kind].append(time.perf_counter() - start)
        plain, followed = min(times["plain"]), min(times["with progress"])
        print(f"{args.documents} documents, best of {args.rounds}: plain {plain:.3f} s, "
              f"with progress {followed:.3f} s ({reports} reports), ratio {followed / plain:.2f}")


if __name__ == "__main__":
    main()
