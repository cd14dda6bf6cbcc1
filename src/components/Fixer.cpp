/*
 * Turns the findings that touch a requested range into code actions. fix walks the findings once
 * and picks a fix by each finding's code: replacements ranked by edit distance, creation of an
 * include's file, or an inserted field. Each lookup table a fix needs is built from the document's
 * slab on the first finding that needs it, then reused for the rest of the request. Range tuples
 * key those tables, so a finding finds its site only when the two ranges are equal.
 */
#include "components/Fixer.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/utils.h"
#include "dialect/Dialect.h"
#include "document/KobuDocument.h"
#include "index/ProjectIndex.h"
#include "workspace/Workspace.h"

const Component::QueryTable Fixer::queryStringsByName = {};

namespace {

// The most replacements a broken reference is offered.
constexpr size_t mostValues = 5;

// Findings name their places by range: what a fix needs of a place is found
// by its range, and a document may hold thousands of findings.
using RangeKey = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;

RangeKey keyOf(const Range& range) {
  return {range.start.line, range.start.character, range.end.line, range.end.character};
}

// Compares by line, then by character; two equal positions are not before each other.
bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Both ends count, so ranges that only meet at a point touch, e.g. one ending at 3:5 and one
// starting at 3:5.
bool touches(const Range& a, const Range& b) { return !before(a.end, b.start) && !before(b.end, a.start); }

// The names nearest to the name by edit distance, at most `limit` of them,
// nearest first and in name order among equals.
std::vector<std::string> byDistance(const std::string& name, std::vector<std::string> names, size_t limit) {
  std::vector<std::pair<size_t, std::string>> ranked;
  for (std::string& candidate : names) {
    const size_t distance = utils::editDistance(name, candidate);
    ranked.emplace_back(distance, std::move(candidate));
  }
  // last ends the ranked prefix; with a limit of 5 and 3 names it is ranked.end(), so all three
  // are sorted and returned.
  const auto last = ranked.begin() + static_cast<std::ptrdiff_t>(std::min(limit, ranked.size()));
  // Pairs compare by distance first and then by name, which gives name order among names at equal
  // distance.
  std::partial_sort(ranked.begin(), last, ranked.end());
  std::vector<std::string> sorted;
  for (auto at = ranked.begin(); at != last; ++at) sorted.push_back(std::move(at->second));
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
  const KobuDocument& document = indexed->document();
  // Converts the range to UTF-8 byte columns and returns its text only when it lies on one line; a
  // multi-line range, or a start past the line's end, gives an empty string, and names are then
  // ranked against nothing typed.
  const auto textAt = [&](const Range& at) {
    const TSPoint start = indexed->mapping().utf16ToUtf8(at.start.line, at.start.character);
    const TSPoint end = indexed->mapping().utf16ToUtf8(at.end.line, at.end.character);
    const std::string_view line = document.lineText(start.row);
    if (start.row != end.row || start.column > line.size()) return std::string();
    return std::string(line.substr(start.column, end.column - start.column));
  };
  // The UTF-16 position just after a row's content, where inserted fields go.
  const auto endOfLine = [&](uint32_t row) {
    const TSPoint end = indexed->mapping().utf8ToUtf16(row, document.lineLength(row));
    return Position(end.row, end.column);
  };
  // Built when a finding first needs them: by the range of a reference's
  // value, its type name or meta key (a field's over an inline's, the last
  // over earlier ones); the values each such name may be replaced with; the
  // includes by range; the meta blocks with fields by their structure's
  // header row, the last of each row.
  std::optional<std::map<RangeKey, std::string>> referenceNames;
  std::map<std::string, std::vector<std::string>> valuesByName;
  std::optional<std::multimap<RangeKey, const IncludeSite*>> includesByRange;
  std::optional<std::map<uint32_t, const MetaBlockSite*>> blocksByHeaderRow;
  for (const Diagnostic& diagnostic : findings) {
    if (!touches(diagnostic.range, range)) continue;
    const std::string& code = diagnostic.code;
    if (code == "broken-reference" && project != nullptr) {
      if (!referenceNames) {
        referenceNames.emplace();
        for (const InlineSite& site : slab.inlines) {
          if (site.hasValue) (*referenceNames)[keyOf(site.valueRange)] = site.typeName;
        }
        for (const FieldSite& field : slab.fields) (*referenceNames)[keyOf(field.valueRange)] = field.key;
      }
      const auto named = referenceNames->find(keyOf(diagnostic.range));
      // A finding whose range matches no value site is looked up with an empty type name.
      const std::string typeName = named == referenceNames->end() ? std::string() : named->second;
      // Values are gathered once per type name for all findings of this request; seen keeps only
      // the first of repeated values, in the index's order.
      auto [values, fresh] = valuesByName.try_emplace(typeName);
      if (fresh) {
        std::set<std::string> seen;
        const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
        for (const Declaration& declaration : project->index().declarations(references)) {
          if (seen.insert(declaration.field->value).second) values->second.push_back(declaration.field->value);
        }
      }
      const std::vector<std::string> nearest = byDistance(textAt(diagnostic.range), values->second, mostValues);
      for (size_t i = 0; i < nearest.size(); ++i) {
        actions.push_back(replacement(diagnostic, identifier.uri, nearest[i]));
        // Only the nearest value is marked preferred.
        actions.back().preferred = i == 0;
      }
    } else if (code == "unknown-part" || code == "unknown-kobject" || code == "unknown-environment") {
      // The single nearest name from the dialect list that matches the code, by edit distance; an
      // empty list gives no action.
      const std::vector<std::string> names =
          byDistance(textAt(diagnostic.range),
                     code == "unknown-part"      ? namesOf(dialect->documentParts)
                     : code == "unknown-kobject" ? namesOf(dialect->kobjects)
                                                 : namesOf(dialect->environments),
                     1);
      if (!names.empty()) {
        actions.push_back(replacement(diagnostic, identifier.uri, names.front()));
        actions.back().preferred = true;
      }
    } else if (code == "missing-include") {
      if (!includesByRange) {
        includesByRange.emplace();
        for (const IncludeSite& include : slab.includes) includesByRange->emplace(keyOf(include.range), &include);
      }
      // A multimap, since several include sites may share a range; each one gives its own create
      // action.
      const auto [first, last] = includesByRange->equal_range(keyOf(diagnostic.range));
      for (auto at = first; at != last; ++at) {
        const IncludeSite& include = *at->second;
        CodeAction action("Create '" + include.fileName + "'", diagnostic);
        action.create_files.push_back(utils::pathToUri(include.target));
        action.preferred = true;
        actions.push_back(std::move(action));
      }
    } else if (code == "missing-field") {
      // The finding names the field between the first pair of quotes.
      const size_t open = diagnostic.message.find('\'');
      // With no opening quote, or no closing one after it, close is npos and the finding gets no
      // action.
      const size_t close = open == std::string::npos ? open : diagnostic.message.find('\'', open + 1);
      if (close == std::string::npos) continue;
      // E.g. the message "Missing 'title'" gives open 8 and close 14, so substr(9, 5) is "title".
      const std::string name = diagnostic.message.substr(open + 1, close - open - 1);
      // The finding's start row is matched against the header rows of structures.
      const uint32_t headerRow = diagnostic.range.start.line;
      if (!blocksByHeaderRow) {
        blocksByHeaderRow.emplace();
        for (const MetaBlockSite& site : slab.metaBlocks) {
          // Blocks without a structure or without fields are left out, so their findings take the
          // header branch below.
          if (site.structure != MetaBlockSite::noStructure && site.firstField < site.endField) {
            (*blocksByHeaderRow)[slab.structures[site.structure].headerRange.start.line] = &site;
          }
        }
      }
      const auto held = blocksByHeaderRow->find(headerRow);
      const MetaBlockSite* block = held == blocksByHeaderRow->end() ? nullptr : held->second;
      CodeAction action("Add the field '" + name + "'", diagnostic);
      if (block != nullptr) {
        const FieldSite& last = slab.fields[block->endField - 1];
        // A last field that ends at column 0 of a later row includes its newline, so the new field
        // goes after the row before; e.g. a field from row 5 that ends at (7,0) gives row 6.
        const uint32_t row = last.end.column == 0 && last.end.row > last.start.row ? last.end.row - 1 : last.end.row;
        // The indentation repeats the first field's start column, in bytes, as spaces.
        const std::string indent(slab.fields[block->firstField].start.column, ' ');
        action.edit.add_change(identifier.uri,
                               TextEdit(Range(endOfLine(row), endOfLine(row)), "\n" + indent + name + ": \"\""));
      } else {
        // Without a block, the field goes after the header line, two spaces deeper than the
        // header's leading spaces; a header of only spaces indents by its length plus two.
        const std::string_view header = document.lineText(headerRow);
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
