/*
 * Rewrites the parser's syntax diagnostics for one document into messages that say what the writer
 * must change, and passes on every diagnostic it cannot explain unchanged. explain splits the
 * source into lines and makes one backward pass that records, for every row, the nearest later row
 * with odd indentation and the nearest body header with no blank line below it. A per-diagnostic
 * lambda then tries the known mistakes in a fixed order and returns the first that matches. Its
 * scans are bounded by the end of the diagnostic's error region. Explained diagnostics are kept
 * once per row. Columns are converted between the tree's UTF-8 bytes and the protocol's UTF-16
 * units through the document's utfMappings.
 */
#include "components/SyntaxExplainer.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "components/ErrorRegions.h"
#include "document/KobuDocument.h"
#include "workspace/Workspace.h"

// No query strings: explain works on the lines and the error regions, not on queries.
const Component::QueryTable SyntaxExplainer::queryStringsByName = {};

namespace {

// The document's lines, without their line ends.
std::vector<std::string_view> linesOf(const std::string& source) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Using <= lets a source that ends in '\n' yield a final empty line, and an empty source one
  // empty line, so the result is never empty; for example, "a\n" gives "a" and "". The views point
  // into `source` and live only as long as it does.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string_view line(source.data() + start, end - start);
    // Drops the '\r' of a CRLF line end so that column counts and blank checks ignore it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// An empty line counts as blank; only spaces and tabs are skipped.
bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

size_t indentOf(std::string_view line) {
  // Counts spaces only, so a tab ends the indent; a line of nothing but spaces has its whole
  // length as its indent.
  const size_t indent = line.find_first_not_of(' ');
  return indent == std::string_view::npos ? line.size() : indent;
}

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isLower(c) || (c >= 'A' && c <= 'Z'); }

// The length of the name of letters at the start of the text, its first
// letter as `first` requires.
size_t nameLength(std::string_view text, bool (*first)(char)) {
  // For example, "Chapter Title" with isUpper gives 7; the letters after the first may be of
  // either case.
  if (text.empty() || !first(text[0])) return 0;
  size_t length = 1;
  while (length < text.size() && isLetter(text[length])) ++length;
  return length;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// A document part's heading: ".Type Title".
bool isPartHeading(std::string_view line) {
  // The size check keeps substr(1) in range. For ".Chapter Title", name is 7 and line[8] is the
  // space, so it is a heading; ".Chapter" alone is not.
  const size_t name = line.size() > 1 && line[0] == '.' ? nameLength(line.substr(1), isUpper) : 0;
  return name > 0 && line.size() > name + 1 && line[name + 1] == ' ';
}

// A header after which a body follows: ".Type:" of a kobject, ".name:" or
// "!name:" of an outer environment, the colon ending the line.
bool isBodyHeader(std::string_view line) {
  // The header may be indented. At least three characters are needed, as in ".a:". For "
  // .Figure:", name is 6 and text[7] is ':' with nothing after it, so it is a header; ".note: x"
  // is not, because text follows the colon.
  const std::string_view text = line.substr(indentOf(line));
  if (text.size() < 3 || (text[0] != '.' && text[0] != '!')) return false;
  const size_t name = nameLength(text.substr(1), isLetter);
  return name > 0 && text.size() > name + 1 && text[name + 1] == ':' && blank(text.substr(name + 2));
}

}  // namespace

SyntaxExplainer::SyntaxExplainer(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& SyntaxExplainer::getQueryStringByName() const { return queryStringsByName; }

std::vector<Diagnostic> SyntaxExplainer::explain(const TextDocumentIdentifier& identifier,
                                                 std::vector<Diagnostic> syntax) {
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  // Without '\n' line ends, linesOf would see one line while the tree counts rows by '\r', so the
  // rows would not match.
  if (document == nullptr || syntax.empty() || document->hasCrOnlyLineEnds()) return syntax;
  const std::vector<std::string_view> lines = linesOf(document->source);
  const TSNode root = ts_tree_root_node(document->tree.get());
  // Columns are UTF-8 bytes on the way in. Widening `to` to at least from + 1 keeps every range
  // one character wide; from = to = 4, for example, gives 4..5.
  const auto lineRange = [&](uint32_t row, size_t from, size_t to) {
    const TSPoint start = document->utfMappings->utf8ToUtf16(row, static_cast<uint32_t>(from));
    const TSPoint end = document->utfMappings->utf8ToUtf16(row, static_cast<uint32_t>(std::max(to, from + 1)));
    return Range(Position(start.row, start.column), Position(end.row, end.column));
  };
  const auto explained = [&](uint32_t row, size_t from, size_t to, std::string message, const char* code) {
    // Clamps the end to the line, so a message may ask for a range past it.
    return Diagnostic(lineRange(row, from, std::min(to, lines[row].size())), std::move(message), "kobu",
                      DiagnosticSeverity::Error, code);
  };
  // The last row of the error region at the diagnostic's start.
  const ErrorRegions regions(root);
  // The diagnostic's UTF-16 start is mapped back to UTF-8 for ErrorRegions. The clamp keeps the
  // row inside the lines; lines is never empty, so size() - 1 cannot wrap.
  const auto errorEnd = [&](const Diagnostic& diagnostic) {
    const TSPoint at =
        document->utfMappings->utf16ToUtf8(diagnostic.range.start.line, diagnostic.range.start.character);
    return std::min<uint32_t>(regions.lastRow(at), static_cast<uint32_t>(lines.size() - 1));
  };
  // What the explanations look for from a row on, found once for every row
  // rather than by each of thousands of errors in one region: the first line
  // that is neither blank nor a comment, the first indented by an odd number
  // of spaces, and the first header whose indented lines follow right below it.
  constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
  const auto rows = static_cast<uint32_t>(lines.size());
  // Stays equal to rows when the document has no content line. Lines whose first character is '%'
  // count as comments; blank is tested first, so front() is never called on an empty line.
  uint32_t firstContent = rows;
  for (uint32_t row = 0; row < rows && firstContent == rows; ++row) {
    if (!blank(lines[row]) && lines[row].front() != '%') firstContent = row;
  }
  // One extra slot lets row + 1 be read at the last row; it holds none.
  std::vector<uint32_t> nextOddIndent(rows + 1, none);
  std::vector<uint32_t> nextBodyWithoutBlank(rows + 1, none);
  // Walks upward so that each entry is the row itself when it matches, or else the entry copied
  // from the row below.
  for (uint32_t row = rows; row-- > 0;) {
    // Blank lines are skipped; an indent of 3, for example, is odd.
    const bool odd = !blank(lines[row]) && indentOf(lines[row]) % 2 == 1;
    nextOddIndent[row] = odd ? row : nextOddIndent[row + 1];
    // The next line must be non-blank and deeper than the header. A next line holding ": " reads
    // as a meta field, so a header followed by one does not count.
    const bool bodyWithoutBlank = row + 1 < rows && isBodyHeader(lines[row]) && !blank(lines[row + 1]) &&
                                  indentOf(lines[row + 1]) > indentOf(lines[row]) &&
                                  lines[row + 1].find(": ") == std::string_view::npos;
    nextBodyWithoutBlank[row] = bodyWithoutBlank ? row : nextBodyWithoutBlank[row + 1];
  }

  const auto explain = [&](const Diagnostic& diagnostic) -> std::optional<Diagnostic> {
    const uint32_t row = diagnostic.range.start.line;
    // A diagnostic placed past the last line gets no explanation.
    if (row >= lines.size()) return std::nullopt;
    // For "see .em:" with the missing body after the colon at column 8, before is "see .em:", the
    // dot is at 4, written is ".em:", and the range is 4..8. Without a dot, written is ":" and the
    // range is one character at the column.
    if (diagnostic.message == "Syntax error: MISSING short_inner_environment_body") {
      const TSPoint at = document->utfMappings->utf16ToUtf8(row, diagnostic.range.start.character);
      const std::string_view before = lines[row].substr(0, std::min<size_t>(at.column, lines[row].size()));
      const size_t dot = before.rfind('.');
      const std::string written = dot == std::string_view::npos ? std::string(":") : std::string(before.substr(dot));
      return explained(row, dot == std::string_view::npos ? at.column : dot, at.column,
                       "The inline environment '" + written +
                           "' has no body: write what it applies to right after "
                           "the colon, with no space (" +
                           written + "name), or remove it",
                       "inline-without-body");
    }
    // Only the generic message is explained further; any other message passes through.
    if (diagnostic.message != "Syntax error") return std::nullopt;
    const std::string_view line = lines[row];
    // Before the first document part or include, only blank and comment lines.
    if (row <= firstContent && !line.starts_with(".") && !blank(line)) {
      return explained(row, 0, line.size(),
                       "A document begins with a document part (.Chapter Title) or an include (.include file.kob): "
                       "add a heading line above this text",
                       "document-start");
    }
    // Bounding every scan by the error region keeps a mistake further down from being blamed for
    // this error.
    const uint32_t last = errorEnd(diagnostic);
    // The range is on the scanned row, not on the diagnostic's own row. An indent of 3 suggests 2
    // or 4; the indent is odd, so it is at least 1 and indent - 1 cannot wrap.
    if (const uint32_t scan = nextOddIndent[row]; scan <= last) {
      const size_t indent = indentOf(lines[scan]);
      return explained(scan, 0, indent,
                       "This line is indented by " + std::to_string(indent) +
                           " spaces: Kobu indents by two spaces a level; use " + std::to_string(indent - 1) + " or " +
                           std::to_string(indent + 1),
                       "odd-indentation");
    }
    // The range covers the header's text from its indent to the end of the line.
    if (const uint32_t scan = nextBodyWithoutBlank[row]; scan <= last) {
      const size_t indent = indentOf(lines[scan]);
      return explained(scan, indent, lines[scan].size(),
                       "The body of '" + std::string(lines[scan].substr(indent)) +
                           "' must follow a blank line: the indented lines right below a header are its meta "
                           "block. Add a blank line below this header",
                       "body-without-blank-line");
    }
    // For ".em:x", name is 2, line[3] is ':' and line[4] is not a space, so it is an inline
    // environment. ".note:" at the end of a line is too short to match and stays an outer header.
    if (line.size() > 2 && line[0] == '.') {
      const size_t name = nameLength(line.substr(1), isLower);
      if (name > 0 && line.size() > name + 2 && line[name + 1] == ':' && line[name + 2] != ' ') {
        return explained(row, 0, name + 2,
                         "A line cannot start with an inline environment: '" + std::string(line.substr(0, name + 2)) +
                             "' at the start of a line opens an outer environment. Put a word before it, or write "
                             "it in its verbose form (\"text\"." +
                             std::string(line.substr(1, name)) + ")",
                         "line-starts-with-inline");
      }
    }
    // Catches a heading with exactly one blank line between it and a paragraph; row >= 2 keeps
    // both reads above in range.
    if (isPartHeading(line) && row >= 2 && blank(lines[row - 1]) && !blank(lines[row - 2])) {
      return explained(row, 0, line.size(),
                       "A document part after a paragraph needs two blank lines above its heading: add a blank line "
                       "above this line",
                       "blank-lines-before-part");
    }
    return std::nullopt;
  };

  std::vector<Diagnostic> result;
  // Keyed by the row the explanation points at, so errors scanned to the same odd indent or header
  // collapse to the first one in input order. Unexplained diagnostics are never deduplicated.
  std::unordered_set<uint32_t> explainedRows;
  for (Diagnostic& diagnostic : syntax) {
    std::optional<Diagnostic> better = explain(diagnostic);
    if (!better) {
      result.push_back(std::move(diagnostic));
      continue;
    }
    // Several errors of one mistake are explained once.
    if (!explainedRows.insert(better->range.start.line).second) continue;
    result.push_back(std::move(*better));
  }
  return result;
}
