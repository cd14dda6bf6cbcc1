"""The snippets of the README, so that tests run what writers copy."""

import re

from source_tree import ROOT

_FENCE = re.compile(r"^```(\w+)\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def snippets(heading: str) -> dict[str, str]:
    """The fenced blocks of the README section with this heading, by language."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    start = readme.index(f"\n### {heading}\n")
    end = readme.find("\n#", start + 1)
    return {m.group(1): m.group(2) for m in _FENCE.finditer(readme[start:end if end > 0 else len(readme)])}
