; Meta blocks are YAML.
((meta_block) @injection.content
  (#set! injection.language "yaml"))

; The body of a code block is in the language that its meta block names, as in
; "language: python". A query cannot read a value out of a node's text, so each
; language has a pattern of its own; the name must end its line, so that "c"
; does not also match "cpp".

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *bash *[\r\n]") (#set! injection.language "bash"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *c *[\r\n]") (#set! injection.language "c"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *cpp *[\r\n]") (#set! injection.language "cpp"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *css *[\r\n]") (#set! injection.language "css"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *go *[\r\n]") (#set! injection.language "go"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *haskell *[\r\n]") (#set! injection.language "haskell"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *html *[\r\n]") (#set! injection.language "html"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *java *[\r\n]") (#set! injection.language "java"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *javascript *[\r\n]") (#set! injection.language "javascript"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *json *[\r\n]") (#set! injection.language "json"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *latex *[\r\n]") (#set! injection.language "latex"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *lua *[\r\n]") (#set! injection.language "lua"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *markdown *[\r\n]") (#set! injection.language "markdown"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *python *[\r\n]") (#set! injection.language "python"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *ruby *[\r\n]") (#set! injection.language "ruby"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *rust *[\r\n]") (#set! injection.language "rust"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *sql *[\r\n]") (#set! injection.language "sql"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *toml *[\r\n]") (#set! injection.language "toml"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *typescript *[\r\n]") (#set! injection.language "typescript"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *xml *[\r\n]") (#set! injection.language "xml"))

((fragile_outer_environment (outer_environment_type) @_type (meta_block) @_meta
   (fragile_outer_environment_body) @injection.content)
  (#eq? @_type "code") (#match? @_meta " language: *yaml *[\r\n]") (#set! injection.language "yaml"))
