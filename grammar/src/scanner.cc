// External scanner for Kobu.
//
// Kobu is line and indentation based, which a context-free lexer cannot see,
// so this scanner produces every token that depends on columns, line breaks
// or free text:
//
// - Indentation counts in steps of two spaces. A deeper line yields one indent
//   token per level and a shallower one one dedent per level; when a single
//   line changes by several levels the first token is produced at once and the
//   rest are owed in `pendingLevel`, paid out at the start of later calls.
// - Line breaks: inside a text block a single break is `_ex_newline`; a run of
//   breaks is `_ex_empty_line` when it holds one break and
//   `_ex_multi_empty_line` when it holds two or more. Dedents end before the
//   blank lines that follow them, so the blank lines are scanned again as a
//   separator by the next call.
// - A run of line breaks where the grammar may end a part is named here too,
//   after what follows it: the end of the text, an include, a part's heading
//   after two or more breaks, or else content of the part. Each reading is
//   scanned alike; the scanner reads on to the next line to name the run, and
//   where the name it finds is not expected it gives the plain one, which
//   the parser rejects as it rejected what follows before.
// - Comment lines ("%" in column 0) are tokens of their own, one per line with
//   its line break, and take no part in the line structure: every decision
//   reads the text as if they were not there. A token whose whitespace runs
//   past a comment line ends where the comment line starts; the whitespace it
//   would have covered after it is owed in `owed` (counted without comment
//   lines) and paid out as `_ex_rest` tokens between the comment lines. Both
//   are extras, so the grammar never sees them. Dedents owed at a comment line
//   come before it, so that a block ends before the comment lines below it.
// - Free text runs until a line break, a quote, "$" or an operator such as
//   ".emph:" or "!code:" that starts an inner or outer environment.
// - The body of a fragile outer environment is taken verbatim, comment lines
//   included, up to two blank lines or a blank line followed by a less
//   indented line.
// - Inside a verbose inner environment, a quote closes it when an end follows
//   (".type", "@label" or "#label") and opens a nested one otherwise. Closing
//   whenever possible pairs the quotes whenever any pairing exists, and
//   deciding here spares the parser from carrying both readings to the end
//   of the paragraph.
//
// Only `indentLevel`, `pendingLevel` and `owed` survive between calls; the
// runtime restores them before every call.

#include "tree_sitter/parser.h"

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>

namespace {

enum TokenType {
  TEXT_NO_SPACE_NO_DOT,
  TEXT,
  FRAGILE_OUTER_ENVIRONMENT_BODY,
  COMMENT,
  VERBOSE_INNER_ENVIRONMENT_META,
  EX_INDENT,
  EX_DEDENT,
  EX_NEWLINE,
  EX_EMPTY_LINE,
  EX_MULTI_EMPTY_LINE,
  CLOSING_QUOTE,
  EX_REST,
  ERROR_SENTINEL,
  EX_PART_END_EMPTY_LINE,
  EX_PART_END_MULTI_EMPTY_LINE,
  EX_FINAL_EMPTY_LINES,
  TOKEN_COUNT,
};

// Deepest level the state's level bytes can hold.
constexpr int16_t maxLevel = 127;

// Characters above ASCII are classified as a UTF-8 locale does, whatever the
// process's locale: the tree-sitter CLI runs in the C locale and an editor's
// host in a UTF-8 one, and both must see the same trees.
locale_t utf8Locale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return made != static_cast<locale_t>(nullptr) ? made
                                                  : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

bool isAlpha(int32_t c) { return c >= 0 && iswalpha_l(static_cast<wint_t>(c), utf8Locale()); }
bool isLower(int32_t c) { return c >= 0 && iswlower_l(static_cast<wint_t>(c), utf8Locale()); }
bool isAlnum(int32_t c) { return c >= 0 && iswalnum_l(static_cast<wint_t>(c), utf8Locale()); }
// The characters of a label or of a type after its first letter.
bool isReferenceChar(int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

class Scanner {
 public:
  void reset() {
    indentLevel = 0;
    pendingLevel = -1;
    owed = 0;
    spaceCount = 0;
  }

  unsigned serialize(char* buffer) const {
    buffer[0] = static_cast<char>(indentLevel);
    buffer[1] = static_cast<char>(pendingLevel);
    if (owed == 0) return 2;
    std::memcpy(buffer + 2, &owed, sizeof owed);
    return 2 + sizeof owed;
  }

  void deserialize(const char* buffer, unsigned length) {
    reset();
    if (length >= 2) {
      indentLevel = static_cast<int8_t>(buffer[0]);
      pendingLevel = static_cast<int8_t>(buffer[1]);
    }
    if (length >= 2 + sizeof owed) std::memcpy(&owed, buffer + 2, sizeof owed);
  }

  bool scan(TSLexer* lexer, const bool* requestedTokens);

 private:
  bool handleUnprocessedIndentation(const bool* valid);
  bool atCommentLine();
  bool scanComment();
  bool scanRest();
  void skipOwed();
  // Reads on, past the token's end, to the first character of the next line
  // that is not blank. Whether a block ends there depends on that line, and
  // the runtime reuses a block whose tokens read nothing that an edit changed:
  // a dedent must have read it, or a reparse could close a block that a parse
  // from scratch would go on with.
  void readToNextContent();
  void skipCommentLines();
  bool onNewline();
  void advance();
  bool scanText(const bool* valid);
  bool scanFragile();
  bool scanClosingQuote();
  bool isOperatorColonOp(int32_t& consumed, int32_t& separators, int32_t op);

  // The lookahead, past any comment lines that start right after a consumed
  // line break.
  int32_t peek() {
    if (breakConsumed) skipCommentLines();
    return lexer->lookahead;
  }
  void skipCr() {
    if (peek() == '\r') advance();
  }
  int32_t lineStartSpaces();
  uint32_t column();
  bool atEnd() {
    peek();
    return lexer->eof(lexer);
  }
  void markEnd();
  bool produce(TokenType token);
  // What follows the run of line breaks just scanned; reads on past it.
  enum class After { Content, PartEnd, TextEnd };
  After afterBreaks(bool multi);

  int16_t indentLevel = 0;
  int16_t pendingLevel = -1;
  // Characters, comment lines not counted, that belong to tokens already
  // produced but lie past a comment line; `_ex_rest` tokens pay them out.
  uint32_t owed = 0;

  // Per call.
  TSLexer* lexer = nullptr;
  // Spaces taken since the last line break or the start of the call; what
  // they mean is settled within the call, so nothing of them is saved.
  int32_t spaceCount = 0;
  // The tokens the parser asked for.
  const bool* requested = nullptr;
  // The lookahead's column, once known. The runtime computes a column by
  // rescanning the line, so it is asked at most once per call and tracked
  // from there.
  int64_t knownColumn = -1;
  // Characters consumed since the call started, comment lines not counted.
  int64_t advancedSinceStart = 0;
  // Whether the previous token was content of the line this call starts in:
  // where a line break may follow, it was, since no content token ends with
  // one; only while recovering can any token precede. Knowing it spares
  // rescanning the line for the column.
  bool afterLineContent = false;
  // The last character consumed was a line break, so comment lines may follow.
  bool breakConsumed = false;
  // Comment lines are verbatim content of the token being scanned.
  bool commentsAreContent = false;
  // A comment line was passed: later ends are only recorded, as the token
  // cannot reach over it.
  bool pastComment = false;
  bool marked = false;
  // Where the token ends as the grammar sees it, and where it really ends,
  // both counted like `advancedSinceStart`.
  int64_t logicalEnd = 0;
  int64_t physicalEnd = 0;
  // What was owed when the call started: characters right ahead that belong
  // to the token before.
  uint32_t owedAtStart = 0;
};

uint32_t Scanner::column() {
  if (knownColumn < 0) knownColumn = lexer->get_column(lexer);
  return static_cast<uint32_t>(knownColumn);
}

void Scanner::advance() {
  const int32_t consumed = peek();
  lexer->advance(lexer, false);
  ++advancedSinceStart;
  if (consumed != '\n') {
    if (knownColumn >= 0) ++knownColumn;
    return;
  }
  knownColumn = 0;
  breakConsumed = true;
}

void Scanner::skipCommentLines() {
  breakConsumed = false;
  while (lexer->lookahead == '%') {
    if (!commentsAreContent && !pastComment) {
      // The token can end here at the latest.
      if (!marked) markEnd();
      pastComment = true;
    }
    while (!lexer->eof(lexer) && lexer->lookahead != '\n') lexer->advance(lexer, false);
    if (lexer->eof(lexer)) {
      knownColumn = -1;
      return;
    }
    lexer->advance(lexer, false);
  }
}

void Scanner::markEnd() {
  marked = true;
  logicalEnd = advancedSinceStart;
  if (pastComment) return;
  lexer->mark_end(lexer);
  physicalEnd = advancedSinceStart;
}

bool Scanner::produce(TokenType token) {
  if (!marked) markEnd();
  if (token == EX_EMPTY_LINE || token == EX_MULTI_EMPTY_LINE) {
    const bool multi = token == EX_MULTI_EMPTY_LINE;
    const TokenType partEnd = multi ? EX_PART_END_MULTI_EMPTY_LINE : EX_PART_END_EMPTY_LINE;
    if (requested[partEnd] || requested[EX_FINAL_EMPTY_LINES]) {
      const After after = afterBreaks(multi);
      const TokenType named = after == After::TextEnd ? EX_FINAL_EMPTY_LINES
                              : after == After::PartEnd ? partEnd
                                                        : token;
      if (requested[named]) token = named;
    }
  }
  // Whatever was owed when the call started is still owed unless this token
  // took it in.
  owed = static_cast<uint32_t>(std::max<int64_t>(owedAtStart, logicalEnd) - physicalEnd);
  lexer->result_symbol = token;
  return true;
}

int32_t Scanner::lineStartSpaces() {
  // The column is only worth asking for when there is a space to take.
  if (peek() != ' ' || column() != 0) return 0;
  int32_t count = 0;
  while (peek() == ' ') {
    advance();
    ++count;
  }
  return count;
}

bool Scanner::onNewline() {
  skipCr();
  const int32_t spaces = lineStartSpaces();
  if (peek() != '\n') spaceCount += spaces;
  return peek() == '\n';
}

bool Scanner::atCommentLine() {
  if (lexer->lookahead != '%') return false;
  // Owed characters are whitespace, so a "%" among them starts a comment line.
  return owed > 0 || (!afterLineContent && column() == 0);
}

bool Scanner::scanComment() {
  while (!lexer->eof(lexer) && lexer->lookahead != '\n') lexer->advance(lexer, false);
  if (!lexer->eof(lexer)) lexer->advance(lexer, false);
  lexer->mark_end(lexer);
  lexer->result_symbol = COMMENT;
  return true;
}

bool Scanner::scanRest() {
  while (owed > 0 && !lexer->eof(lexer)) {
    const int32_t consumed = lexer->lookahead;
    lexer->advance(lexer, false);
    --owed;
    if (consumed == '\n' && lexer->lookahead == '%') break;
  }
  lexer->mark_end(lexer);
  lexer->result_symbol = EX_REST;
  return true;
}

void Scanner::readToNextContent() {
  for (;;) {
    while (peek() == ' ' || peek() == '\r') advance();
    if (peek() != '\n') return;
    advance();
  }
}

Scanner::After Scanner::afterBreaks(bool multi) {
  readToNextContent();
  if (atEnd()) return After::TextEnd;
  if (peek() != '.' || column() != 0) return After::Content;
  advance();
  // A line that starts with a dot continues a part only as ".type:"; a name
  // followed by a space is a heading (or broken either way).
  static constexpr char include[] = "include";
  constexpr std::size_t includeLength = sizeof include - 1;
  bool isInclude = true;
  std::size_t length = 0;
  for (; !atEnd() && peek() != ' ' && peek() != ':' && peek() != '\n' && peek() != '\r'; ++length) {
    isInclude = isInclude && length < includeLength && peek() == include[length];
    advance();
  }
  if (atEnd() || peek() != ' ' || length == 0) return After::Content;
  return (isInclude && length == includeLength) || multi ? After::PartEnd : After::Content;
}

void Scanner::skipOwed() {
  // Owed characters are whitespace, so a "%" ahead of them starts a comment
  // line, which they lie past.
  if (owedAtStart > 0) breakConsumed = true;
  for (uint32_t left = owedAtStart; left > 0 && !atEnd(); --left) advance();
}

bool Scanner::handleUnprocessedIndentation(const bool* valid) {
  if (valid[FRAGILE_OUTER_ENVIRONMENT_BODY]) {
    // Deeper indentation inside a fragile body is content.
    pendingLevel = -1;
    return false;
  }
  if (pendingLevel == -1) return false;

  if (indentLevel < pendingLevel) {
    advance();
    advance();
    markEnd();
    ++indentLevel;
    if (indentLevel == pendingLevel) pendingLevel = -1;
    return produce(EX_INDENT);
  }
  if (indentLevel == pendingLevel) return false;

  // Dedents are owed. The decision reads the text after what the token before
  // still owns.
  markEnd();
  skipOwed();
  if (valid[EX_MULTI_EMPTY_LINE]) {
    skipCr();
    int32_t spaces = lineStartSpaces();
    int32_t lines = 0;
    while (peek() == '\n') {
      advance();
      ++lines;
      skipCr();
      spaces = lineStartSpaces();
    }
    spaceCount += spaces;
    while (peek() == ' ') {
      advance();
      ++spaceCount;
    }
    if (spaceCount / 2 >= indentLevel) {
      markEnd();
      pendingLevel = -1;
      if (lines == 1 && valid[EX_EMPTY_LINE]) return produce(EX_EMPTY_LINE);
      if (lines >= 2 && valid[EX_MULTI_EMPTY_LINE]) return produce(EX_MULTI_EMPTY_LINE);
    }
  }
  readToNextContent();
  --indentLevel;
  if (indentLevel <= pendingLevel) pendingLevel = -1;
  return produce(EX_DEDENT);
}

bool Scanner::isOperatorColonOp(int32_t& consumed, int32_t& separators, int32_t op) {
  if (peek() != op) return false;
  advance();
  ++consumed;
  if (op == '.' || op == ' ') ++separators;
  if (peek() >= 256 || !isLower(peek())) return false;
  advance();
  ++consumed;
  while (peek() < 256 && isAlpha(peek())) {
    advance();
    ++consumed;
  }
  return peek() == ':';
}

bool Scanner::scanText(const bool* valid) {
  const bool recovering = valid[ERROR_SENTINEL];
  // A line that starts with a dot is never text. The column costs a rescan of
  // the line, so it is asked for only when a token would otherwise result,
  // and not at all after spaces taken in this call: the dot is then past
  // column 0.
  const int64_t entry = advancedSinceStart;
  const bool startsAtDot = peek() == '.' && entry == 0;
  // Nor is it asked after content of this line, or where a meta suffix may
  // come: a type just ended on this line.
  const bool mayOpenLine = startsAtDot && !afterLineContent && (recovering || !valid[VERBOSE_INNER_ENVIRONMENT_META]);
  const auto finish = [&](TokenType token) {
    if (mayOpenLine && column() == advancedSinceStart - entry) return false;
    return produce(token);
  };
  if (!recovering && valid[FRAGILE_OUTER_ENVIRONMENT_BODY]) {
    if (startsAtDot && column() == 0) return false;
    return scanFragile();
  }
  if (!valid[TEXT] && !valid[TEXT_NO_SPACE_NO_DOT] && !valid[VERBOSE_INNER_ENVIRONMENT_META]) return false;

  int32_t consumed = spaceCount;
  int32_t separators = spaceCount;
  bool startsWithDot = false;
  const auto isMeta = [&] {
    return startsWithDot && separators == 1 && consumed >= 2 && valid[VERBOSE_INNER_ENVIRONMENT_META];
  };
  const auto produceWordRun = [&] {
    markEnd();
    return finish(TEXT_NO_SPACE_NO_DOT);
  };

  // The leading spaces were taken before this call, so the run never stands
  // at the start of a line here and has no line-start spaces to take.
  while (!atEnd()) {
    skipCr();
    const int32_t c = peek();
    if (c == '\n' || c == '"' || c == '$') break;
    if (isMeta() && !isAlnum(c)) {
      markEnd();
      return finish(VERBOSE_INNER_ENVIRONMENT_META);
    }
    if (c == '.' || c == '!') {
      if (c == '.' && separators == 0 && consumed > 0 && valid[TEXT_NO_SPACE_NO_DOT]) return produceWordRun();
      if (c == '.' && consumed == 0) startsWithDot = true;
      const int32_t before = consumed;
      markEnd();
      if (isOperatorColonOp(consumed, separators, c)) {
        if (before == 0) return false;
        return finish(TEXT);
      }
    } else if (c == ' ') {
      if (separators == 0 && consumed > 0 && valid[TEXT_NO_SPACE_NO_DOT]) return produceWordRun();
      ++separators;
      advance();
      ++consumed;
    } else {
      advance();
      ++consumed;
    }
  }

  if (consumed == 0) return false;
  markEnd();
  if (separators == 0 && valid[TEXT_NO_SPACE_NO_DOT]) return finish(TEXT_NO_SPACE_NO_DOT);
  if (isMeta()) return finish(VERBOSE_INNER_ENVIRONMENT_META);
  return finish(TEXT);
}

bool Scanner::scanFragile() {
  commentsAreContent = true;
  bool afterBreak = false;
  while (!atEnd()) {
    skipCr();
    spaceCount += lineStartSpaces();
    if (peek() == '\n') {
      if (!afterBreak) {
        markEnd();
        advance();
        afterBreak = true;
        continue;
      }
      // The line that just ended was blank: a second blank line, or a line
      // less indented than the body, ends it.
      advance();
      int32_t indentation = 0;
      while (peek() == ' ') {
        advance();
        ++indentation;
      }
      skipCr();
      if (peek() == '\n' || indentation < 2 * indentLevel) break;
    }
    markEnd();
    advance();
    afterBreak = false;
  }
  if (atEnd()) markEnd();
  return produce(FRAGILE_OUTER_ENVIRONMENT_BODY);
}

bool Scanner::scanClosingQuote() {
  advance();
  markEnd();
  const int32_t marker = peek();
  if (marker != '.' && marker != '@' && marker != '#') return false;
  advance();
  // A type starts with a lowercase letter and has at least two characters.
  if (marker == '.') {
    if (!isLower(peek())) return false;
    advance();
  }
  return isReferenceChar(peek()) && produce(CLOSING_QUOTE);
}

// Whether the parser expects a token of the scanner's other than the extras,
// which are valid everywhere: where it does not, as inside a type name, the
// scanner has nothing to do unless a comment line or owed whitespace starts.
bool expectsScannerToken(const bool* valid) {
  return valid[TEXT_NO_SPACE_NO_DOT] || valid[TEXT] || valid[FRAGILE_OUTER_ENVIRONMENT_BODY] ||
         valid[VERBOSE_INNER_ENVIRONMENT_META] || valid[EX_INDENT] || valid[EX_DEDENT] || valid[EX_NEWLINE] ||
         valid[EX_EMPTY_LINE] || valid[EX_MULTI_EMPTY_LINE] || valid[CLOSING_QUOTE];
}

bool Scanner::scan(TSLexer* currentLexer, const bool* requestedTokens) {
  // A run of line breaks is scanned alike wherever it may stand; `produce`
  // names it.
  bool valid[TOKEN_COUNT];
  std::copy(requestedTokens, requestedTokens + TOKEN_COUNT, valid);
  valid[EX_EMPTY_LINE] = valid[EX_EMPTY_LINE] || valid[EX_PART_END_EMPTY_LINE] || valid[EX_FINAL_EMPTY_LINES];
  valid[EX_MULTI_EMPTY_LINE] =
      valid[EX_MULTI_EMPTY_LINE] || valid[EX_PART_END_MULTI_EMPTY_LINE] || valid[EX_FINAL_EMPTY_LINES];
  requested = requestedTokens;
  if (owed == 0 && pendingLevel == -1 && currentLexer->lookahead != '%' && !expectsScannerToken(valid)) return false;
  lexer = currentLexer;
  knownColumn = -1;
  advancedSinceStart = 0;
  afterLineContent = valid[EX_NEWLINE] && !valid[ERROR_SENTINEL];
  spaceCount = 0;
  breakConsumed = false;
  commentsAreContent = false;
  pastComment = false;
  marked = false;
  logicalEnd = 0;
  physicalEnd = 0;
  owedAtStart = owed;

  // Owed dedents close their blocks before anything else, comment lines and
  // the rest of the token before included.
  const bool dedentsOwed = pendingLevel != -1 && pendingLevel < indentLevel;
  if (dedentsOwed && handleUnprocessedIndentation(valid)) return true;
  if (atCommentLine()) return scanComment();
  if (owed > 0) {
    if (!lexer->eof(lexer)) return scanRest();
    owed = owedAtStart = 0;
  }
  if (!dedentsOwed && handleUnprocessedIndentation(valid)) return true;
  // Any other quote is left to the grammar, which reads it as an opening one.
  if (peek() == '"' && valid[CLOSING_QUOTE]) return scanClosingQuote();

  int32_t breaks = 0;
  const bool startedAtEnd = atEnd();
  // The column where this call started, asked for only when a decision needs
  // it: the runtime computes a column by rescanning the line.
  int64_t startColumnValue = -1;
  const auto startColumn = [&]() -> uint32_t {
    if (startedAtEnd) return 0;
    if (startColumnValue < 0) startColumnValue = static_cast<int64_t>(column()) - advancedSinceStart;
    return static_cast<uint32_t>(startColumnValue);
  };
  const auto startsLine = [&] { return !afterLineContent && startColumn() == 0; };

  // Leading whitespace: at most one line break, then indentation. The end is
  // marked after the break, or after indentation of exactly the current level
  // or one level deeper.
  const auto markAtLevel = [&] {
    if (spaceCount == 2 * indentLevel || spaceCount == 2 * indentLevel + 2) markEnd();
  };
  // Where the column is not known yet, spaces are taken one at a time, as
  // mid-line spaces are. Should they turn out to open the line, they differ
  // only in where the token ends, which is settled once a token is chosen.
  bool unplacedSpaces = false;
  const auto settleLineStart = [&] {
    if (unplacedSpaces && startsLine()) markEnd();
  };
  for (;;) {
    skipCr();
    const int32_t spaces = knownColumn < 0 ? 0 : lineStartSpaces();
    if (peek() == '\n') {
      if (breaks > 0) break;
      // Past the break the start column can no longer be derived; the blank
      // line decision below needs it.
      if (!afterLineContent && valid[EX_DEDENT] && (valid[EX_EMPTY_LINE] || valid[EX_MULTI_EMPTY_LINE])) startColumn();
      advance();
      spaceCount = 0;
      breaks = 1;
      unplacedSpaces = false;
      markEnd();
      continue;
    }
    spaceCount += spaces;
    markAtLevel();
    if (spaces == 0) {
      if (peek() != ' ') break;
      if (knownColumn < 0) unplacedSpaces = true;
      advance();
      spaceCount += 1;
      markAtLevel();
    }
  }

  int32_t newLevel = atEnd() ? 0 : spaceCount / 2;
  if (atEnd()) spaceCount = 0;

  const auto mayIndent = [&] { return breaks > 0 || startColumn() <= 2u * static_cast<uint32_t>(indentLevel); };
  if (valid[EX_INDENT] && newLevel > indentLevel && indentLevel < maxLevel && mayIndent()) {
    if (spaceCount % 2 != 0 && !valid[ERROR_SENTINEL]) return false;
    ++indentLevel;
    const int32_t target = newLevel < maxLevel ? newLevel : maxLevel;
    pendingLevel = target > indentLevel ? static_cast<int16_t>(target) : -1;
    settleLineStart();
    return produce(EX_INDENT);
  }

  if (breaks == 0) {
    if (!atEnd()) {
      if (scanText(valid)) return true;
      if (!atEnd()) return false;
    }
  }

  if (valid[EX_DEDENT] && newLevel < indentLevel) {
    spaceCount = 0;
    if (valid[EX_EMPTY_LINE] || valid[EX_MULTI_EMPTY_LINE]) {
      markEnd();
      skipCr();
      lineStartSpaces();
      bool multi = false;
      if (peek() == '\n') {
        ++breaks;
        advance();
        if (onNewline() && valid[EX_MULTI_EMPTY_LINE]) {
          int32_t spaces = 0;
          while (peek() == '\n') {
            ++breaks;
            advance();
            skipCr();
            spaces = lineStartSpaces();
          }
          spaceCount += spaces;
          multi = true;
        }
      }
      while (peek() == ' ') {
        advance();
        ++spaceCount;
      }
      if (spaceCount / 2 == indentLevel) {
        // The blank lines lie inside the current block.
        markEnd();
        return produce(multi || startsLine() ? EX_MULTI_EMPTY_LINE : EX_EMPTY_LINE);
      }
      newLevel = spaceCount / 2;
    } else {
      markEnd();
      spaceCount = 0;
      int32_t spaces = 0;
      for (;;) {
        skipCr();
        spaces = lineStartSpaces();
        if (peek() != '\n') break;
        ++breaks;
        advance();
      }
      spaceCount += spaces;
      newLevel = spaceCount / 2;
      if (newLevel >= indentLevel) newLevel = indentLevel - 1;
    }
    if (newLevel < indentLevel) {
      readToNextContent();
      --indentLevel;
      pendingLevel = newLevel < indentLevel ? static_cast<int16_t>(newLevel) : -1;
      return produce(EX_DEDENT);
    }
  }

  if (valid[EX_NEWLINE]) {
    settleLineStart();
    return produce(EX_NEWLINE);
  }
  if (!valid[EX_EMPTY_LINE] && !valid[EX_MULTI_EMPTY_LINE]) return false;

  // A run of blank lines.
  for (;;) {
    skipCr();
    const int32_t spaces = lineStartSpaces();
    if (peek() == '\n') {
      ++breaks;
      spaceCount = 0;
      advance();
      markEnd();
      continue;
    }
    spaceCount += spaces;
    if (spaces > 0) {
      if (spaceCount == 2 * indentLevel) markEnd();
      continue;
    }
    if (peek() != ' ') break;
    advance();
    ++spaceCount;
    if (spaceCount == 2 * indentLevel) markEnd();
  }
  if (breaks >= 2) return produce(EX_MULTI_EMPTY_LINE);
  if (atEnd() || !valid[EX_EMPTY_LINE] || spaceCount / 2 != indentLevel) return false;
  return produce(EX_EMPTY_LINE);
}

}  // namespace

extern "C" {

void* tree_sitter_kobu_external_scanner_create() {
  auto* scanner = new Scanner();
  scanner->deserialize(nullptr, 0);
  return scanner;
}

void tree_sitter_kobu_external_scanner_destroy(void* payload) { delete static_cast<Scanner*>(payload); }

bool tree_sitter_kobu_external_scanner_scan(void* payload, TSLexer* lexer, const bool* valid_symbols) {
  return static_cast<Scanner*>(payload)->scan(lexer, valid_symbols);
}

unsigned tree_sitter_kobu_external_scanner_serialize(void* payload, char* buffer) {
  return static_cast<Scanner*>(payload)->serialize(buffer);
}

void tree_sitter_kobu_external_scanner_deserialize(void* payload, const char* buffer, unsigned length) {
  static_cast<Scanner*>(payload)->deserialize(buffer, length);
}
}
