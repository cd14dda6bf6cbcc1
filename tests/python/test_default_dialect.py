"""The shipped default dialect: names a writer can type, a description for
every element, and references that all point at labels."""

import re

import pytest
import yaml

# What the Kobu syntax accepts at each place: an outer environment type is
# lowercase ASCII letters, which also serves inline as `.name:` and `"…".name`.
NAME_PATTERNS = {
    "document_parts": r"[A-Z][A-Za-z]*",
    "kobjects": r"[A-Z][A-Za-z]*",
    "environments": r"[a-z]{2,}",
}
LABEL = [{"meta_key": "label"}]


@pytest.fixture(scope="module")
def dialect(repo):
    return yaml.safe_load(repo.default_dialect.read_text(encoding="utf-8"))


def test_every_element_has_a_usable_name_and_a_description(dialect):
    for key in ("name", "version_code", "version_name", "description", "implicit_outer_environment"):
        assert str(dialect[key]).strip(), key
    for kind, pattern in NAME_PATTERNS.items():
        names = [element["name"] for element in dialect[kind]]
        assert len(names) == len(set(names)), kind
        for element in dialect[kind]:
            assert re.fullmatch(pattern, element["name"]), element["name"]
            assert element["description"].strip(), element["name"]
    for sign in ("hash", "at"):
        assert dialect["shorthands"][sign]["description"].strip()


def test_references_point_at_labels(dialect):
    environments = {e["name"]: e for e in dialect["environments"]}
    assert environments["ref"]["references"] == LABEL
    assert environments["eqref"]["references"][0]["meta_key"] == "label"
    assert environments["code"]["fragile"] is True
    for sign in ("hash", "at"):
        assert dialect["shorthands"][sign]["references"] == LABEL
    for element in dialect["document_parts"] + dialect["kobjects"]:
        fields = {f["name"]: f.get("references") for f in element["meta_block"]["optional_fields"]}
        assert fields["label"] is None, element["name"]
        assert fields["see"] == LABEL, element["name"]
    for kobject in dialect["kobjects"]:
        assert "caption" in {f["name"] for f in kobject["meta_block"]["optional_fields"]}, kobject["name"]
