; Highlights of Kobu documents: one capture name per construct, and each node
; captured by a single pattern (the type-specific ones exclude each other), so
; that editors which let the first matching pattern win and editors which let
; the last one win colour alike. Narrower captures nest inside wider ones, as
; an environment inside a title.
;
; The environment names that change how a body reads (emphasis, code, math,
; quotations, references) are those of the default dialect. The patterns that
; choose a body's capture by that name also capture the whole environment as
; @_environment, first: Neovim 0.7 applies a pattern's predicates when it meets
; the pattern's first capture, and without it would give a body that follows
; its name every one of these captures. The sigils and delimiters come after
; these patterns: a highlighter that shows every capture, as the one of
; `tree-sitter test` does, nests captures that start together in the order of
; their patterns, and the sigil that starts an environment belongs inside it.

(comment) @comment

; .include path/to/file.kob
".include " @keyword

(filename) @string.special.path

; .Type Title
(document_part_type) @type

(document_part_title) @markup.heading

; .Type:
(kobject_type) @type

; .name: and !name: blocks
((classic_outer_environment
  (outer_environment_type) @function.macro)
  (#not-eq? @function.macro "quote"))

((classic_outer_environment
  (outer_environment_type) @function.macro
  (block) @markup.quote) @_environment
  (#eq? @function.macro "quote"))

(implicit_outer_environment
  (block) @markup.quote)

((fragile_outer_environment
  (outer_environment_type) @function.macro
  (fragile_outer_environment_body) @markup.raw.block) @_environment
  (#not-eq? @function.macro "math"))

((fragile_outer_environment
  (outer_environment_type) @function.macro
  (fragile_outer_environment_body) @markup.math) @_environment
  (#eq? @function.macro "math"))

; $...$
(math_environment_body) @markup.math

; .name:body inside a line
((short_inner_environment
  (short_inner_environment_type) @function.macro)
  (#not-any-of? @function.macro "emph" "strong" "code" "ref" "eqref" "cite"))

((short_inner_environment
  (short_inner_environment_type) @function.macro
  (short_inner_environment_body) @markup.italic) @_environment
  (#eq? @function.macro "emph"))

((short_inner_environment
  (short_inner_environment_type) @function.macro
  (short_inner_environment_body) @markup.strong) @_environment
  (#eq? @function.macro "strong"))

((short_inner_environment
  (short_inner_environment_type) @function.macro
  (short_inner_environment_body) @markup.raw) @_environment
  (#eq? @function.macro "code"))

((short_inner_environment
  (short_inner_environment_type) @function.macro
  (short_inner_environment_body) @label) @_environment
  (#any-of? @function.macro "ref" "eqref" "cite"))

; "several words".name, with an optional .meta after the name
((verbose_inner_environment_classic
  (verbose_inner_environment_type) @function.macro)
  (#not-any-of? @function.macro "emph" "strong" "code"))

((verbose_inner_environment_classic
  (verbose_inner_environment_body) @markup.italic
  (verbose_inner_environment_type) @function.macro) @_environment
  (#eq? @function.macro "emph"))

((verbose_inner_environment_classic
  (verbose_inner_environment_body) @markup.strong
  (verbose_inner_environment_type) @function.macro) @_environment
  (#eq? @function.macro "strong"))

((verbose_inner_environment_classic
  (verbose_inner_environment_body) @markup.raw
  (verbose_inner_environment_type) @function.macro) @_environment
  (#eq? @function.macro "code"))

(verbose_inner_environment_meta) @attribute

; "linked text"#label and "text before a number"@label
(verbose_inner_environment_hash
  (verbose_inner_environment_body) @markup.link)

(verbose_inner_environment_at
  (verbose_inner_environment_body) @markup.link)

[
  (verbose_inner_environment_hash_end)
  (verbose_inner_environment_at_end)
] @label

; Sigils before a name, separators after it, and the quotes and dollars that
; enclose inline environments and mathematics.
[
  "."
  "!"
  "@"
  "#"
] @punctuation.special

[
  ":"
  "\""
  "$"
] @punctuation.delimiter
