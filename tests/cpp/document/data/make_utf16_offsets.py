#!/usr/bin/python3
"""Writes utf16_offsets.txt: random lines of mixed scripts and emoji with the
UTF-16 column at which Python's own encoder puts each character.

Each output line is "<the line's UTF-8 bytes in hex>\t<byte>:<utf16>,...\t<units>"
with one pair per character, in order, and the line's length in UTF-16 units. Rerun after changing the pools or the seed:
    /usr/bin/python3 make_utf16_offsets.py
"""

import pathlib
import random

POOLS = [
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;!?%$\"@#-_/\t",
    "éèüößøåçñŁłŒœ",
    "αβγδεζηθλμπσωΩΣ",
    "абвгдежзийклмнЖЩЯ",
    "日本語漢字かなカナ中文",
    "한국어글자",
    "العربية",
    "עברית",
    "हिन्दी",  # combining vowel signs
    "e\u0301a\u0308",  # combining accents after a base letter
    "😀🎉👍🚀🧪",
    "👍🏽👨\u200d👩\u200d👧",  # modifier and ZWJ sequences of astral code points
    "𝐀𝑥𝔸𠀋𐍈",  # astral letters outside the emoji blocks
    "\u007f\u0080\u07ff\u0800\ufeff\uffff\U00010000\U0010ffff",  # encoding boundaries
]


def utf16_units(text: str) -> int:
    return len(text.encode("utf-16-le")) // 2


def random_line(rng: random.Random) -> str:
    chars = [rng.choice(rng.choice(POOLS)) for _ in range(rng.randint(0, 40))]
    line = "".join(chars)
    # Some lines end like those of a CR LF file.
    return line + "\r" if rng.random() < 0.15 else line


def main() -> None:
    rng = random.Random(20240611)
    rows = []
    for _ in range(150):
        line = random_line(rng)
        pairs = [
            f"{len(line[:i].encode('utf-8'))}:{utf16_units(line[:i])}" for i in range(len(line))
        ]
        rows.append(line.encode("utf-8").hex() + "\t" + ",".join(pairs) + "\t" + str(utf16_units(line)))
    out = pathlib.Path(__file__).with_name("utf16_offsets.txt")
    out.write_text("\n".join(rows) + "\n", encoding="ascii")


if __name__ == "__main__":
    main()
