#include "components/Fixer.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "base/utils.h"
#include "dialect/Dialect.h"
#include "document/KobuDocument.h"
#include "index/ProjectIndex.h"
#include "workspace/Workspace.h"

const Component::QueryTable Fixer::queryStringsByName = {};

namespace {

constexpr size_t mostValues = 5;

bool same(const Range& a, const Range& b) {
  return a.start.line == b.start.line && a.start.character == b.start.character && a.end.line == b.end.line &&
         a.end.character == b.end.character;
}

bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

bool touches(const Range& a, const Range& b) { return !before(a.end, b.start) && !before(b.end, a.start); }

std::string_view lineOf(const std::string& source, uint32_t row) {
  size_t start = 0;
  for (uint32_t i = 0; i < row; ++i) {
    const size_t end = source.find('\n', start);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
  size_t end = source.find('\n', start);
  if (end == std::string::npos) end = source.size();
  std::string_view line(source.data() + start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The names sorted by their edit distance to the name, nearest first.
std::vector<std::string> byDistance(const std::string& name, std::vector<std::string> names) {
  std::vector<std::pair<size_t, std::string>> ranked;
  for (std::string& candidate : names) {
    const size_t distance = utils::editDistance(name, candidate);
    ranked.emplace_back(distance, std::move(candidate));
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> sorted;
  for (auto& [distance, candidate] : ranked) sorted.push_back(std::move(candidate));
  return sorted;
}

template <typename Element>
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<Element>>& elements) {
  std::vector<std::string> names;
  for (const auto& element : elements) names.push_back(element->name);
  return names;
}

CodeAction replacement(const Diagnostic& diagnostic, const std::string& uri, const std::string& text) {
  CodeAction action("Replace with '" + text + "'", diagnostic);
  action.edit.add_change(uri, TextEdit(diagnostic.range, text));
  return action;
}

}  // namespace

Fixer::Fixer(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Fixer::getQueryStringByName() const { return queryStringsByName; }

std::vector<CodeAction> Fixer::fix(const TextDocumentIdentifier& identifier, const Range& range,
                                   const std::vector<Diagnostic>& findings) {
  std::vector<CodeAction> actions;
  const IndexedDocument* indexed = workspace.getDocumentByUri(identifier.uri);
  const Dialect* dialect = workspace.dialect().active();
  if (indexed == nullptr || dialect == nullptr) return actions;
  const KobuProject* project = workspace.getProjectByDocument(indexed);
  const DocumentSlab& slab = indexed->slab();
  const std::string& source = indexed->document().source;
  const auto textAt = [&](const Range& at) {
    const TSPoint start = indexed->mapping().utf16ToUtf8(at.start.line, at.start.character);
    const TSPoint end = indexed->mapping().utf16ToUtf8(at.end.line, at.end.character);
    const std::string_view line = lineOf(source, start.row);
    if (start.row != end.row || start.column > line.size()) return std::string();
    return std::string(line.substr(start.column, end.column - start.column));
  };
  const auto endOfLine = [&](uint32_t row) {
    const TSPoint end = indexed->mapping().utf8ToUtf16(row, static_cast<uint32_t>(lineOf(source, row).size()));
    return Position(end.row, end.column);
  };

  for (const Diagnostic& diagnostic : findings) {
    if (!touches(diagnostic.range, range)) continue;
    const std::string& code = diagnostic.code;
    if (code == "broken-reference" && project != nullptr) {
      std::string typeName;
      for (const InlineSite& site : slab.inlines) {
        if (site.hasValue && same(site.valueRange, diagnostic.range)) typeName = site.typeName;
      }
      for (const FieldSite& field : slab.fields) {
        if (same(field.valueRange, diagnostic.range)) typeName = field.key;
      }
      const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
      std::vector<std::string> values;
      for (const Declaration& declaration : project->index().declarations(references)) {
        if (std::find(values.begin(), values.end(), declaration.field->value) == values.end()) {
          values.push_back(declaration.field->value);
        }
      }
      values = byDistance(textAt(diagnostic.range), std::move(values));
      for (size_t i = 0; i < values.size() && i < mostValues; ++i) {
        actions.push_back(replacement(diagnostic, identifier.uri, values[i]));
        actions.back().preferred = i == 0;
      }
    } else if (code == "unknown-part" || code == "unknown-kobject" || code == "unknown-environment") {
      const std::vector<std::string> names =
          byDistance(textAt(diagnostic.range), code == "unknown-part"      ? namesOf(dialect->documentParts)
                                               : code == "unknown-kobject" ? namesOf(dialect->kobjects)
                                                                           : namesOf(dialect->environments));
      if (!names.empty()) {
        actions.push_back(replacement(diagnostic, identifier.uri, names.front()));
        actions.back().preferred = true;
      }
    } else if (code == "missing-include") {
      for (const IncludeSite& include : slab.includes) {
        if (!same(include.range, diagnostic.range)) continue;
        CodeAction action("Create '" + include.fileName + "'", diagnostic);
        action.create_files.push_back(utils::pathToUri(include.target));
        action.preferred = true;
        actions.push_back(std::move(action));
      }
    } else if (code == "missing-field") {
      // The finding names the field between the first pair of quotes.
      const size_t open = diagnostic.message.find('\'');
      const size_t close = open == std::string::npos ? open : diagnostic.message.find('\'', open + 1);
      if (close == std::string::npos) continue;
      const std::string name = diagnostic.message.substr(open + 1, close - open - 1);
      const uint32_t headerRow = diagnostic.range.start.line;
      const MetaBlockSite* block = nullptr;
      for (const MetaBlockSite& site : slab.metaBlocks) {
        if (site.structure != MetaBlockSite::noStructure && site.firstField < site.endField &&
            slab.structures[site.structure].headerRange.start.line == headerRow) {
          block = &site;
        }
      }
      CodeAction action("Add the field '" + name + "'", diagnostic);
      if (block != nullptr) {
        const FieldSite& last = slab.fields[block->endField - 1];
        const uint32_t row = last.end.column == 0 && last.end.row > last.start.row ? last.end.row - 1 : last.end.row;
        const std::string indent(slab.fields[block->firstField].start.column, ' ');
        action.edit.add_change(identifier.uri,
                               TextEdit(Range(endOfLine(row), endOfLine(row)), "\n" + indent + name + ": \"\""));
      } else {
        const std::string_view header = lineOf(source, headerRow);
        const std::string indent(std::min(header.find_first_not_of(' '), header.size()) + 2, ' ');
        action.edit.add_change(identifier.uri, TextEdit(Range(endOfLine(headerRow), endOfLine(headerRow)),
                                                        "\n" + indent + name + ": \"\""));
      }
      action.preferred = true;
      actions.push_back(std::move(action));
    }
  }
  return actions;
}
