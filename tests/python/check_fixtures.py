"""A dialect and a project in which every check finds something, for the
tests of `kobu serve` and of `kobu check`."""

# Sections need a label; "ref" and the "see" field refer to labels.
DIALECT = """\
name: checks
version_code: 1
version_name: one
description: A dialect for the tests of checks.
implicit_outer_environment: note
document_parts:
  - name: Section
    description: A section.
    meta_block:
      required_fields:
        - name: label
      optional_fields:
        - name: see
          references:
            - meta_key: label
  - name: Chapter
    description: A chapter.
    meta_block:
      optional_fields:
        - name: label
kobjects:
  - name: Theorem
    description: A theorem.
    meta_block:
      optional_fields:
        - name: label
environments:
  - name: note
    description: A note.
  - name: emph
    description: Emphasis.
  - name: ref
    description: A reference.
    references:
      - meta_key: label
shorthands: {}
"""

# Every check finds something in main.kob, each once.
FAULTY = {
    "main.kob": (
        ".include $missing_include[[gone.kob]]\n"
        ".include $include_cycle[[other.kob]]\n"
        "\n"
        ".$missing_field[[Section]] Intro\n"
        "  $unknown_field[[lable]]: intro\n"
        "\n"
        "See .ref:$broken_reference[[nowhere]] and .$unknown_environment[[emhp]]:word.\n"
        "\n"
        "\n"
        ".$unknown_part[[Sektion]] Second\n"
        "  label: second\n"
        "\n"
        "\n"
        ".Chapter Third\n"
        "  label: $duplicate_value[[twice]]\n"
        "\n"
        ".$unknown_kobject[[Theorm]]:\n"
        "\n"
        "  Statement.\n"
    ),
    "other.kob": (
        ".include main.kob\n"
        "\n"
        ".Chapter Other\n"
        "  label: $duplicate_value[[twice]]\n"
        "\n"
        "Text.\n"
    ),
}

EXPECTED = [
    ("missing-include", "error", "The included file 'gone.kob' does not exist"),
    ("include-cycle", "error", "The includes form a cycle: main.kob → other.kob → main.kob; a document cannot include "
                             "itself"),
    ("missing-field", "error", "The document part Section needs the field 'label' in its meta block"),
    ("unknown-field", "warning", "'lable' is no field of the document part Section; did you mean 'label'?"),
    ("broken-reference", "warning", "No document of the project declares the label 'nowhere'"),
    ("unknown-environment", "error", "Unknown environment 'emhp'; did you mean 'emph'?"),
    ("unknown-part", "error", "Unknown document part 'Sektion'; did you mean 'Section'?"),
    ("duplicate-value", "warning", "The label 'twice' is declared twice: also in other.kob at line 4"),
    ("unknown-kobject", "error", "Unknown kobject 'Theorm'; did you mean 'Theorem'?"),
]
