#pragma once

// The benchmarks' dialect: labels referred to through environments, a
// meta-block field and "#".
inline constexpr const char* labelDialect = R"(name: bench
version_code: 1
version_name: one
description: Labels referred to in several ways.
implicit_outer_environment: quote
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
kobjects:
  - name: Theorem
    description: A theorem.
    meta_block:
      optional_fields:
        - name: label
environments:
  - name: quote
    description: A quotation.
  - name: ref
    description: Any label.
    references:
      - meta_key: label
  - name: eqref
    description: A kobject's label.
    references:
      - meta_key: label
        structure_type: kobject
  - name: secref
    description: A section's label.
    references:
      - meta_key: label
        structure_type: document_part
        structure_name: Section
shorthands:
  hash:
    description: A numbered reference.
    references:
      - meta_key: label
)";
