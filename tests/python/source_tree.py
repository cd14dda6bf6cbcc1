"""Where the tests find the repository, and Kobu as `cmake --install` or a
package laid it out under a prefix."""

from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


@dataclass(frozen=True)
class Installation:
    prefix: Path

    @property
    def kobu(self) -> Path:
        return self.prefix / "bin" / "kobu"

    @property
    def runtime(self) -> Path:
        """The editor runtime folder: parser/kobu.so and queries/kobu/."""
        return self.prefix / "lib" / "kobu" / "runtime"
