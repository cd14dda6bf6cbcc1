; Labels are defined by "label" fields of meta blocks and used in the text.
; A label is known across the documents of a project, so a whole document is
; one scope. The definitions are not nodes: the grammar keeps a meta block's
; lines as one piece of YAML text, which only the YAML injection parses.
(source_file) @local.scope

[
  (verbose_inner_environment_hash_end)
  (verbose_inner_environment_at_end)
] @local.reference

((short_inner_environment
  (short_inner_environment_type) @_type
  (short_inner_environment_body) @local.reference)
  (#any-of? @_type "ref" "eqref"))
