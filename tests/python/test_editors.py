"""The editor set-ups of the README that no editor here can run: Helix's
languages.toml and links, and the Emacs configuration. Each is read as its
editor reads it and checked against the installation. (The Neovim set-up
runs in test_neovim.py.)"""

import json
import re
import tomllib
from pathlib import Path

from source_tree import ROOT
from documentation import readme_snippets


def test_helix_declares_kobu_with_its_server_and_links_the_installed_runtime(installed):
    helix = readme_snippets("Helix")
    config = tomllib.loads(helix["toml"])
    [language] = config["language"]
    grammar = json.loads((ROOT / "grammar" / "package.json").read_text())["tree-sitter"][0]
    assert (language["name"], language["scope"], language["file-types"], language["roots"]) == \
        ("kobu", grammar["scope"], grammar["file-types"], ["Kobfile"])
    assert (language["comment-token"], language["indent"]) == ("%", {"tab-width": 2, "unit": "  "})
    servers = config["language-server"]
    assert [(servers[name]["command"], servers[name]["args"]) for name in language["language-servers"]] == \
        [("kobu", ["serve"])]

    links = re.findall(r"^ln -s (\S+) (\S+)$", helix["sh"], re.MULTILINE)
    targets = {Path(target).relative_to("~/.config/helix/runtime") for _, target in links}
    assert targets == {Path("grammars/kobu.so"), Path("queries/kobu")}
    for source, _ in links:
        assert Path(source.replace("/usr/local", str(installed.prefix), 1)).exists(), source


_TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|#\'|\'|[()]|[^\s()\'"]+')


def read_elisp(text: str) -> list:
    """The forms of an Emacs Lisp text: lists, strings (unescaped), symbols;
    a quote becomes (quote FORM)."""
    tokens = _TOKEN.findall(text)
    assert not _TOKEN.sub("", text).strip(), "text that is no Lisp token"
    position = 0

    def form():
        nonlocal position
        token = tokens[position]
        position += 1
        if token == "(":
            items = []
            while tokens[position] != ")":
                items.append(form())
            position += 1
            return items
        assert token != ")", "unbalanced parenthesis"
        if token in ("'", "#'"):
            return ["quote", form()]
        if token.startswith('"'):
            return re.sub(r"\\(.)", r"\1", token[1:-1])
        return token

    forms = []
    while position < len(tokens):
        forms.append(form())
    return forms


def test_emacs_starts_kobu_serve_for_kob_files():
    forms = read_elisp(readme_snippets("Emacs with eglot")["elisp"])
    additions = {_unquote(form[1]): _unquote(form[2]) for form in _walk(forms) if form[:1] == ["add-to-list"]}
    pattern, dot, mode = additions["auto-mode-alist"]
    assert dot == "." and any(form[:2] == ["define-derived-mode", mode] for form in forms)
    # Emacs' \' is the end of the file name.
    assert re.search(pattern.replace("\\'", r"\Z"), "chapters/intro.kob")
    assert not re.search(pattern.replace("\\'", r"\Z"), "intro.kob.bak")
    assert additions["eglot-server-programs"] == [mode, "kobu", "serve"]
    assert additions["project-vc-extra-root-markers"] == "Kobfile"
    assert ["add-hook", ["quote", f"{mode}-hook"], ["quote", "eglot-ensure"]] in forms


def _walk(forms):
    for form in forms:
        if isinstance(form, list):
            yield form
            yield from _walk(form)


def _unquote(form):
    return form[1] if isinstance(form, list) and form[:1] == ["quote"] else form
