; Document parts, kobjects and environments written as blocks. An indented
; paragraph's node starts at the end of the line above it, so its block is
; folded instead; meta blocks start on their header's line and stay open with
; it.
[
  (document_part)
  (kobject)
  (classic_outer_environment)
  (fragile_outer_environment)
] @fold

(implicit_outer_environment
  (block) @fold)
