/// <reference types="tree-sitter-cli/dsl" />
// @ts-check

/**
 * Kobu: an indentation-based markup language for structured documents.
 *
 * Everything that depends on columns, line breaks and free text comes from the
 * external scanner (src/scanner.cc); this file builds the structure on top of
 * its tokens. The order of the rules matters: on a tie between two tokens of
 * equal length the one defined first wins.
 */
module.exports = grammar({
  name: 'kobu',

  // The scanner indexes its valid-symbol array by this order.
  externals: $ => [
    // A text run without spaces or dots; only produced while the parser recovers.
    $._text_no_space_no_dot,
    // A run of free text up to a line break, a quote, "$" or an operator such as ".emph:".
    $.text,
    // The verbatim body of a fragile outer environment.
    $.fragile_outer_environment_body,
    // A comment line: a line starting with "%", with its line break.
    $.comment,
    // The dot suffix after a verbose inner environment type, as in "x".ref.fig1.
    $.verbose_inner_environment_meta,
    // One level (two spaces) deeper.
    $._ex_indent,
    // One level shallower.
    $._ex_dedent,
    // A line break inside a text block, math or a verbose inner environment.
    $._ex_newline,
    // A run of line breaks holding exactly one line break.
    $._ex_empty_line,
    // A run of line breaks holding two or more line breaks.
    $._ex_multi_empty_line,
    // The '"' that closes a verbose inner environment: one followed by an end the
    // environment accepts (".type", "@label" or "#label"), as long as one is open.
    $._closing_quote,
    // Whitespace that belongs to the line structure before a comment line but
    // lies after it: the rest of the indentation or blank lines it interrupts.
    $._ex_rest,
    // Never produced; valid only during error recovery, which the scanner reads as that signal.
    $.error_sentinel,
    // The same runs of line breaks where they end a part: the next line is an
    // include (or, after two or more line breaks, a part's heading). The
    // scanner looks ahead to tell them apart, so that the parser never carries
    // both readings: nodes built while it does are never reused when the text
    // is parsed again after an edit.
    $._ex_part_end_empty_line,
    $._ex_part_end_multi_empty_line,
    // Any run of line breaks, where only the end of the text follows.
    $._ex_final_empty_lines,
  ],

  extras: $ => [$.comment, $._ex_rest],

  // Hidden rules that only choose or group, spliced into their users so that
  // the parser spends no reduction on them.
  inline: $ => [
    $._inner_environment,
    $._verbose_inner_environment_end,
  ],

  rules: {
    // Each part or include is repeated with the blank lines after it, which
    // the scanner names after what follows them (one line break only before an
    // include). So the first token of each repeated piece was read where the
    // parser reads it again after an edit, and the pieces an edit leaves alone
    // are taken over as a whole.
    source_file: $ => seq(
      optional(choice($._ex_empty_line, $._ex_multi_empty_line)),
      repeat(seq(
        choice($.include, $.document_part),
        choice($._ex_part_end_empty_line, $._ex_part_end_multi_empty_line),
      )),
      choice($.include, $.document_part),
      optional(choice($._ex_final_empty_lines, repeat1($._newline_char))),
    ),

    include: $ => seq('.include ', $.filename),

    filename: _ => token(/[^\r\n]+/),

    document_part: $ => seq(
      '.',
      alias($._capitalized_name, $.document_part_type),
      ' ',
      $.document_part_title,
      optional($.meta_block),
      optional($.document_part_body),
    ),

    document_part_title: $ => $._text_line,

    meta_block: $ => seq(
      $._ex_indent,
      repeat1(seq($._meta_block_content, optional($._ex_newline))),
      $._ex_dedent,
    ),

    // Spelled differently from filename so that the two stay separate tokens.
    _meta_block_content: _ => token(/[^\n\r]+/),

    // Repeated pieces carry the blank lines after them, as in source_file.
    document_part_body: $ => seq(
      choice($._ex_empty_line, $._ex_multi_empty_line),
      repeat(seq($._document_part_content, $._ex_multi_empty_line)),
      $._document_part_content,
    ),

    _document_part_content: $ => choice($.kobject, $.block),

    kobject: $ => seq(
      '.',
      alias($._capitalized_name, $.kobject_type),
      ':',
      choice($._newline_char, $.meta_block),
      $._ex_indent,
      $._kobject_body,
      $._ex_dedent,
    ),

    _kobject_body: $ => seq(repeat(seq($.block, $._ex_multi_empty_line)), $.block),

    // Runs of text blocks and outer environments, each followed by the
    // implicit environments right below it, separated by empty lines; the
    // repeated runs carry the empty line after them, as in source_file.
    block: $ => seq(
      $._first_block_run,
      optional(seq(
        $._ex_empty_line,
        repeat(seq($._block_run, $._ex_empty_line)),
        $._block_run,
      )),
    ),

    _first_block_run: $ => seq(choice($.text_block, $._outer_environment), repeat($.implicit_outer_environment)),

    _block_run: $ => seq(choice($.text_block, $._explicit_outer_environment), repeat($.implicit_outer_environment)),

    // Right-associative: indented lines right below a text line are its meta block.
    text_block: $ => prec.right(seq(
      $._text_line,
      repeat(seq($._ex_newline, $._text_line)),
      optional(choice($._ex_newline, $.meta_block)),
    )),

    // The first piece stands apart from the repetition of the others: a node
    // whose first piece is a repetition is never reused, and a text block
    // starts with a line.
    _text_line: $ => seq(linePiece($), repeat(linePiece($))),

    math_environment: $ => seq('$', $.math_environment_body, '$'),

    // Pieces between line breaks; a body of one piece, the usual one, needs no
    // reduction of a repetition.
    math_environment_body: $ => seq(
      $._math_piece,
      repeat(seq($._ex_newline, $._math_piece)),
      optional($._ex_newline),
    ),

    _math_piece: _ => /[^$\r\n]+/,

    _inner_environment: $ => choice($.short_inner_environment, $.verbose_inner_environment),

    short_inner_environment: $ => seq(
      '.',
      alias($._short_type_name, $.short_inner_environment_type),
      ':',
      $.short_inner_environment_body,
    ),

    short_inner_environment_body: _ => token(/[\p{L}0-9_\-/]+/),

    verbose_inner_environment_body: $ => seq(
      $._text_line,
      repeat(seq($._ex_newline, $._text_line)),
    ),

    verbose_inner_environment: $ => choice(
      $.verbose_inner_environment_classic,
      $.verbose_inner_environment_at,
      $.verbose_inner_environment_hash,
    ),

    verbose_inner_environment_classic: $ => seq(
      '"',
      $.verbose_inner_environment_body,
      closingQuote($),
      $._verbose_inner_environment_end,
    ),

    verbose_inner_environment_at: $ => seq(
      '"',
      $.verbose_inner_environment_body,
      closingQuote($),
      '@',
      alias($._reference, $.verbose_inner_environment_at_end),
    ),

    verbose_inner_environment_hash: $ => seq(
      '"',
      $.verbose_inner_environment_body,
      closingQuote($),
      '#',
      alias($._reference, $.verbose_inner_environment_hash_end),
    ),

    _verbose_inner_environment_end: $ => seq(
      '.',
      alias($._verbose_type_name, $.verbose_inner_environment_type),
      optional($.verbose_inner_environment_meta),
    ),

    _outer_environment: $ => choice($._explicit_outer_environment, $.implicit_outer_environment),

    _explicit_outer_environment: $ => choice(
      $.fragile_outer_environment,
      $.classic_outer_environment,
    ),

    fragile_outer_environment: $ => seq(
      '!',
      $.outer_environment_type,
      ':',
      choice($._newline_char, $.meta_block),
      $._ex_indent,
      $.fragile_outer_environment_body,
      $._ex_dedent,
    ),

    // A lowercase ASCII run after a line-starting dot is an outer environment: see _short_type_name.
    outer_environment_type: _ => /[a-z]+/,

    classic_outer_environment: $ => seq(
      '.',
      $.outer_environment_type,
      ':',
      choice($._newline_char, $.meta_block),
      $._ex_indent,
      $.block,
      $._ex_dedent,
    ),

    implicit_outer_environment: $ => seq($._ex_indent, $.block, $._ex_dedent),

    // Names are single tokens rather than one per letter or a letter and a
    // tail, as the parser's cost goes by tokens; the nodes that show them are
    // these tokens under an alias, which costs no reduction as a rule around
    // them would.

    // An uppercase letter and any letters after it.
    _capitalized_name: _ => /\p{Lu}[\p{Lu}\p{Ll}\p{Lt}\p{Lm}\p{Lo}]*/,

    // Below outer_environment_type, which takes any lowercase ASCII run where
    // both may start.
    _short_type_name: _ => token(prec(-1, seq(/\p{Ll}/, /[A-Za-z_-]+/))),

    _verbose_type_name: _ => token(seq(/\p{Ll}/, referencePattern())),

    // The label after "@" or "#".
    _reference: _ => referencePattern(),

    _newline_char: _ => seq(repeat(' '), choice('\n', '\r\n')),
  },
});

/**
 * The quote that ends a verbose inner environment's body. The scanner tells it
 * from a quote that opens a nested environment, so that the parser never has
 * to carry both readings to the end of the paragraph; it shows as '"'.
 */
function closingQuote($) {
  return alias($._closing_quote, '"');
}

/** A piece of a line of text. */
function linePiece($) {
  return choice($.text, $.math_environment, $._inner_environment);
}

/** The label or type tail after a verbose inner environment: letters, digits, "_" and "-". */
function referencePattern() {
  return /[A-Za-z0-9_-]+/;
}
