"""The README's snippets and the writer's guide's examples, so that tests run
what writers copy."""

import re
from dataclasses import dataclass

from source_tree import ROOT

_FENCE = re.compile(r"^```([\w ]*)\n(.*?)^```$", re.MULTILINE | re.DOTALL)
GUIDE = ROOT / "docs" / "writing-kobu.md"


def readme_snippets(heading: str) -> dict[str, str]:
    """The fenced blocks of the README section with this heading, by language."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    start = readme.index(f"\n### {heading}\n")
    end = readme.find("\n#", start + 1)
    return {m.group(1): m.group(2) for m in _FENCE.finditer(readme[start:end if end > 0 else len(readme)])}


@dataclass
class Example:
    line: int  # of its opening fence in the guide, from 1
    info: str  # "kobu", "kobu error", "yaml"
    text: str


def guide_examples() -> list[Example]:
    guide = GUIDE.read_text(encoding="utf-8")
    return [Example(guide.count("\n", 0, m.start()) + 1, m.group(1).strip(), m.group(2))
            for m in _FENCE.finditer(guide)]
