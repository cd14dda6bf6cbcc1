/*
 * Answers a hover in two steps. A type word of a document part, kobject or environment under the
 * cursor gets the dialect's description of it. Anywhere else, the reference resolver finds the
 * reference at the position, and the hover joins the dialect's description of that reference type
 * with a description of the declaration it resolves to. That description gives the structure's
 * type word and title, the label, the file and the heading's line, then up to excerptLines lines
 * of the structure's text in a fenced block. The helpers escape Markdown marks, cut rows out of
 * the source and choose a fence that no backtick run in the excerpt closes.
 */
#include "components/Hoverer.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "components/ReferenceResolver.h"
#include "dialect/DialectManager.h"
#include "document/KobuDocument.h"
#include "index/IndexedDocument.h"
#include "index/StructureSummary.h"
#include "workspace/Workspace.h"

const std::string Hoverer::hoverableNodesQuery = "hoverableNodesQuery";

// All five node kinds are captured under the one name @node, so hover hands the found node's type
// and text to the dialect, whichever kind it is.
const Component::QueryTable Hoverer::queryStringsByName = {
    {hoverableNodesQuery,
     {tree_sitter_kobu(),
      "\n(document_part_type) @node\n(kobject_type) @node\n(short_inner_environment_type) @node\n"
      "(verbose_inner_environment_type) @node\n(outer_environment_type) @node\n"}},
};

namespace {

// Text shown as Markdown, its marks kept as written.
std::string escaped(std::string_view text) {
  std::string result;
  for (const char c : text) {
    // Each of these marks gets a backslash before it, so that "x*y" becomes "x\*y" and shows as
    // written instead of starting emphasis.
    if (std::string_view("\\`*_[]<>#|~").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// The document's rows [first, end), split at LF, without their line ends.
std::vector<std::string_view> rowsOf(const std::string& text, uint32_t first, uint32_t end) {
  // The views point into text, which must outlive them.
  std::vector<std::string_view> rows;
  size_t offset = 0;
  // The <= lets a text that ends in LF give one last empty row; for "a\nb\n" with first 1 and end
  // 3 the rows are "b" and "".
  for (uint32_t row = 0; row < end && offset <= text.size(); ++row) {
    size_t lineEnd = text.find('\n', offset);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (row >= first) {
      std::string_view line(text.data() + offset, lineEnd - offset);
      // With CR LF line ends the CR would otherwise show in the excerpt and keep an empty line
      // from counting as blank.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      rows.push_back(line);
    }
    offset = lineEnd + 1;
  }
  return rows;
}

// An empty line counts as blank too.
bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// A fence that no run of backticks in the text closes early.
std::string fenceFor(const std::string& text) {
  size_t longest = 0;
  size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // Never shorter than three; an excerpt holding a run of four backticks gets a fence of five.
  return std::string(std::max<size_t>(3, longest + 1), '`');
}

}  // namespace

Hoverer::Hoverer(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Hoverer::getQueryStringByName() const { return queryStringsByName; }

std::string Hoverer::hover(const TextDocumentPositionParams& params) {
  const KobuDocument* document = workspace.parsedDocument(params.text_document.uri);
  // A document the workspace cannot parse gets an empty hover.
  if (document == nullptr) return {};
  const std::optional<TSNode> node = document->nodeAt(kobuQuery(hoverableNodesQuery), params.position);
  if (node) return workspace.dialect().getDescription(ts_node_type(*node), document->getNodeText(*node));
  return referenceHover(*workspace.getDocumentByUri(params.text_document.uri), params.position);
}

std::string Hoverer::referenceHover(const IndexedDocument& document, const Position& position) const {
  const ReferenceResolver resolver(workspace);
  const std::optional<ReferenceResolver::Place> place = resolver.placeAt(document, position);
  // A position on no reference gives an empty hover.
  if (!place) return {};
  std::string text = workspace.dialect().getReferenceDescription(place->typeName);
  if (!text.empty()) text += "\n\n---\n\n";
  const std::optional<Declaration> target = resolver.target(document, *place);
  // A reference that resolves to nothing still gets a hover, naming its value.
  if (!target) return text + "`" + place->value + "`: nothing in the project that this can refer to declares it.";
  return text + describe(*target);
}

std::string Hoverer::describe(const Declaration& target) const {
  const IndexedDocument& document = *target.document;
  const DocumentSlab& slab = document.slab();
  const uint32_t structure = target.metaBlock().structure;

  // Where: the file as the project names it, and the line of the heading.
  std::filesystem::path file = document.path().filename();
  const KobuProject* project = workspace.getProjectByDocument(&document);
  // Without a project folder, only the file name is shown.
  if (project != nullptr && project->folder()) file = document.path().lexically_relative(*project->folder());
  // The label's own line, used only when no structure owns the meta block.
  uint32_t line = target.field->valueRange.start.line;
  std::string text;
  if (structure != MetaBlockSite::noStructure) {
    const StructureSummary summary(slab, structure, workspace.dialect());
    line = summary.site().headerRange.start.line;
    // A structure with no type word is named by its node type.
    text += "**" + escaped(summary.site().typeWord.empty() ? summary.site().nodeType : summary.site().typeWord) + "**";
    if (!summary.title().empty()) text += " " + escaped(summary.title());
    text += "\n\n";
  }
  text += "`" + StructureSummary::unquoted(target.field->value) + "` in `" + file.generic_string() + "`, line " +
          std::to_string(line + 1);
  if (structure == MetaBlockSite::noStructure) return text;

  // The first lines of its text: after its heading and meta block, up to
  // where the structure ends, without the indentation they share.
  const StructureSite& site = slab.structures[structure];
  // The text starts after the heading or the meta block, whichever ends later.
  const uint32_t first = std::max(site.headerRange.end.line + 1, target.metaBlock().lastRow + 1);
  // The end row is exclusive: a structure that ends at (10,0) stops before row 10, and one that
  // ends at (10,5) includes it.
  const uint32_t end = site.range.end.line + (site.range.end.character > 0 ? 1 : 0);
  std::vector<std::string_view> rows = rowsOf(document.document().source, first, end);
  const auto start = std::find_if(rows.begin(), rows.end(), [](std::string_view row) { return !blank(row); });
  // Leading blank rows are dropped before the cut, so excerptLines counts from the first line with
  // text.
  rows.erase(rows.begin(), start);
  if (rows.size() > excerptLines) rows.resize(excerptLines);
  while (!rows.empty() && blank(rows.back())) rows.pop_back();
  if (rows.empty()) return text;
  // Only spaces count as indentation: rows "  a" and "    b" give 2, and become "a" and "  b".
  size_t indent = std::string_view::npos;
  for (const std::string_view row : rows) {
    if (!blank(row)) indent = std::min(indent, row.find_first_not_of(' '));
  }
  std::string excerpt;
  for (const std::string_view row : rows) {
    // The min keeps blank rows that are shorter than the indentation from being cut out of range.
    excerpt += std::string(row.substr(std::min(indent, row.size()))) + "\n";
  }
  const std::string fence = fenceFor(excerpt);
  return text + "\n\n" + fence + "kobu\n" + excerpt + fence;
}
