; The lines inside these nodes sit one level (two spaces) deeper than the line
; each node starts on: the body of a kobject or an environment below its
; header, the fields of a meta block below its heading or header, and an
; indented paragraph below the text before it. A document part's body is not
; indented.
;
; @indent is the capture of Helix and Zed, @indent.begin that of
; nvim-treesitter; each editor ignores the other's.
[
  (kobject)
  (classic_outer_environment)
  (fragile_outer_environment)
  (implicit_outer_environment)
  (meta_block)
] @indent @indent.begin
