#include "components/Linter.h"

#include <cstdio>
#include <iterator>
#include <optional>

#include "document/KobuDocument.h"
#include "workspace/Workspace.h"

const Component::QueryTable Linter::queryStringsByName = {};

namespace {

Diagnostic syntaxError(Range range, std::string message) {
  return Diagnostic(range, std::move(message), "kobu", DiagnosticSeverity::Error);
}

// A missing node has no width; its diagnostic covers the character at its
// place, or one character past the end of a line. Widening by a byte before
// converting would cover nothing before a multi-byte character and leave a
// byte column past the end of a line.
Range missingNodeRange(const KobuDocument* document, TSNode node) {
  const TSPoint point = ts_node_start_point(node);
  const uint32_t offset = ts_node_start_byte(node);
  const std::string& source = document->source;
  int units = 1;
  if (offset < source.size() && source[offset] != '\n') {
    units = UTF8toUTF16Mapping::utf8CharLen(static_cast<unsigned char>(source[offset])) == 4 ? 2 : 1;
  }
  const TSPoint start = document->utfMappings->utf8ToUtf16(point.row, point.column);
  return Range(Position(start.row, start.column), Position(start.row, start.column + units));
}

}  // namespace

Linter::Linter(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Linter::getQueryStringByName() const { return queryStringsByName; }

std::vector<Diagnostic> Linter::diagnose(const TextDocumentIdentifier& identifier) {
  std::vector<Diagnostic> diagnostics;
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  if (document == nullptr) return diagnostics;
  if (document->hasCrOnlyLineEnds()) {
    // Read as one line, its syntax errors would stand at meaningless places.
    diagnostics.push_back(syntaxError(Range(Position(0, 0), Position(0, 0)),
                                      "Line ends are CR only: Kobu reads lines ended by LF or CR LF"));
    return diagnostics;
  }
  if (document->parseStopped()) {
    diagnostics.push_back(syntaxError(
        Range(Position(0, 0), Position(0, 0)),
        "The document is too broken to analyse: answers come from its last version that could be read"));
    return diagnostics;
  }
  if (diagnoseEncoding(document, diagnostics)) return diagnostics;
  diagnoseSyntax(document, diagnostics);
  return diagnostics;
}

bool Linter::diagnoseEncoding(const KobuDocument* document, std::vector<Diagnostic>& diagnostics) const {
  const UTF8toUTF16Mapping& mapping = *document->utfMappings;
  const std::optional<UTF8toUTF16Mapping::InvalidByte> invalid = mapping.firstInvalidByte();
  // Text holds no NUL byte, and a text in another encoding has most of its
  // bytes in ASCII; anything else is not worth reading as Kobu.
  if (document->source.find('\0') != std::string::npos || mapping.invalidByteCount() * 4 > document->source.size()) {
    diagnostics.push_back(syntaxError(Range(Position(0, 0), Position(0, 0)),
                                      "Not a text document: the file holds binary data"));
    return true;
  }
  if (invalid) {
    const TSPoint start = mapping.utf8ToUtf16(invalid->place.row, invalid->place.column);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", invalid->value);
    diagnostics.push_back(syntaxError(Range(Position(start.row, start.column), Position(start.row, start.column + 1)),
                                      std::string("Invalid UTF-8 (byte ") + hex + "): Kobu documents are UTF-8 text"));
  }
  return false;
}

void Linter::diagnoseSyntax(const KobuDocument* document, std::vector<Diagnostic>& diagnostics) const {
  // Only the nodes that hold an error are entered, so that a clean document
  // costs nothing however long it is. Walked with a cursor rather than by
  // recursion, so that a deeply nested document cannot exhaust the stack;
  // each kind is reported in pre-order, errors before missing tokens.
  std::vector<Diagnostic> missing;
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(document->tree.get()));
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_error(node)) {
      Range range = document->rangeOf(node);
      // A region over several lines is shown as the character where it starts.
      if (range.start.line != range.end.line) range.end = Position(range.start.line, range.start.character + 1);
      diagnostics.push_back(syntaxError(range, "Syntax error"));
    } else if (ts_node_is_missing(node)) {
      missing.push_back(
          syntaxError(missingNodeRange(document, node), std::string("Syntax error: MISSING ") + ts_node_type(node)));
    }
    if (ts_node_has_error(node) && ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool more = false;
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor)) && ts_tree_cursor_goto_parent(&cursor)) {
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  diagnostics.insert(diagnostics.end(), std::make_move_iterator(missing.begin()),
                     std::make_move_iterator(missing.end()));
}
