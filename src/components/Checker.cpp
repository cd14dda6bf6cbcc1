/*
 * Checks one document against the active dialect and its project, then turns the findings into
 * what the host shows. check runs the passes on type names and meta-block fields, references,
 * includes and duplicate declarations. It then drops the findings whose check the project turns
 * off or that a "kobu: ignore" comment silences, gives the rest the project's severity and sorts
 * them by where they start. For open documents the type-and-field findings are kept per path, with
 * the document and dialect versions they match, so that only the part of the tree a text change
 * reaches is checked again. Check levels come from each project's Kobfile and are cached by the
 * file's write time.
 */
#include "components/Checker.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "base/utils.h"
#include "dialect/Dialect.h"
#include "document/KobuDocument.h"
#include "document/TextChange.h"
#include "index/ProjectIndex.h"
#include "workspace/Workspace.h"

const std::string Checker::typeNodesQuery = "typeNodesQuery";

// The capture name picks the dialect list a type word is looked up in. Outer, short inner and
// verbose inner environment types all capture as "environment".
const Component::QueryTable Checker::queryStringsByName = {
    {typeNodesQuery,
     {tree_sitter_kobu(),
      "\n(document_part_type) @part\n(kobject_type) @kobject\n(outer_environment_type) @environment\n"
      "(short_inner_environment_type) @environment\n(verbose_inner_environment_type) @environment\n"}},
};

namespace fs = std::filesystem;

namespace {

Diagnostic finding(Range range, std::string message, const char* code) {
  // Error is only a placeholder: check replaces it with the level the project gives the code.
  return Diagnostic(range, std::move(message), "kobu", DiagnosticSeverity::Error, code);
}

template <typename Element>
const Element* named(const std::vector<std::shared_ptr<Element>>& elements, const std::string& name) {
  // A linear scan; the first element with the name wins, and null means the dialect has no such
  // element.
  for (const auto& element : elements) {
    if (element->name == name) return element.get();
  }
  return nullptr;
}

// The candidate closest to the name by edit distance, when it is close
// enough to be what the writer meant; empty otherwise.
std::string nearest(const std::string& name, const std::vector<std::string>& candidates) {
  std::string best;
  // A candidate must lie within max(2, size / 3) edits of the name. For "titel" the bound is 2, so
  // "title", two substitutions away, qualifies.
  size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
  for (const std::string& candidate : candidates) {
    const size_t distance = utils::editDistance(name, candidate);
    // Strictly smaller, so on a tie the earlier candidate stays.
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

std::string didYouMean(const std::string& name, const std::vector<std::string>& candidates) {
  const std::string guess = nearest(name, candidates);
  // The suffix goes straight after a message's quoted name; it is empty when nothing is close.
  return guess.empty() ? std::string() : "; did you mean '" + guess + "'?";
}

template <typename Element>
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<Element>>& elements) {
  std::vector<std::string> names;
  for (const auto& element : elements) names.push_back(element->name);
  return names;
}

std::vector<std::string> fieldNames(const MetaBlock& block) {
  std::vector<std::string> names;
  // Required fields come first, then optional ones; both count as declared.
  for (const Field& field : block.requiredFields) names.push_back(field.name);
  for (const Field& field : block.optionalFields) names.push_back(field.name);
  return names;
}

// A key as the dialect names it: YAML quotes taken off.
std::string unquoted(const std::string& key) {
  // Only a pair of matching quotes around at least two characters is removed, so "'a\"" stays as
  // written.
  if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front()) {
    return key.substr(1, key.size() - 2);
  }
  return key;
}

// Whether a field's value is one plain name, as references and labels are:
// a quoted value, a list or a mapping is left to whoever reads it.
bool plainValue(const std::string& value) { return !value.empty() && value.find_first_of("\"'[{") != 0; }

std::string shownPath(const IndexedDocument& from, const IndexedDocument& to) {
  // Relative to the folder of the document that shows the message: from /p/a.kob, the file
  // /p/sub/b.kob reads "sub/b.kob".
  return to.path().lexically_relative(from.path().parent_path()).string();
}

// What a type word resolved to: the meta block whose fields are checked, and the word used for the
// structure in messages.
struct Checked {
  const MetaBlock* metaBlock;
  const char* kind;
};

}  // namespace

// The queries in queryStringsByName are prepared once, here, before any check runs.
Checker::Checker(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Checker::getQueryStringByName() const { return queryStringsByName; }

std::vector<Diagnostic> Checker::check(const TextDocumentIdentifier& identifier) {
  std::vector<Diagnostic> found;
  const IndexedDocument* indexed = workspace.getDocumentByUri(identifier.uri);
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  // A URI that is neither indexed nor parsed gives no findings.
  if (indexed == nullptr || document == nullptr) return found;
  // An open document reuses and updates its kept type-and-field findings; any other document has
  // them found afresh from the whole tree.
  if (const std::vector<Diagnostic>* findings = keptTypeFindings(*indexed, *document)) {
    found = *findings;
  } else {
    checkTypesAndFields(*indexed, *document, found);
  }
  const KobuProject* project = workspace.getProjectByDocument(indexed);
  // References and duplicates are looked up in the project index, so a document outside any
  // project skips these two passes.
  if (project != nullptr) checkReferences(*indexed, project->index(), found);
  checkIncludes(*indexed, found);
  if (project != nullptr) checkDuplicates(*indexed, project->index(), found);

  // Documents without a project folder get every check at its own level.
  static const CheckLevels ownLevels;
  const CheckLevels& levels = project != nullptr && project->folder() ? levelsOf(*project->folder()) : ownLevels;
  std::vector<Diagnostic> kept;
  // Each line's comments are read once per code, however many findings it holds.
  std::map<std::pair<uint32_t, std::string>, bool> silencedOnLine;
  for (Diagnostic& diagnostic : found) {
    const std::optional<DiagnosticSeverity> level = levels.levelOf(diagnostic.code);
    // A check that is turned off drops its findings before the document's comments are read for
    // them.
    if (!level) continue;
    const std::pair<uint32_t, std::string> key{diagnostic.range.start.line, diagnostic.code};
    auto known = silencedOnLine.find(key);
    if (known == silencedOnLine.end()) {
      // The first finding of a line and code decides for all the others: on a line holding three
      // unknown-field findings, silenced runs once.
      known = silencedOnLine.emplace(key, silenced(*document, key.first, key.second)).first;
    }
    if (known->second) continue;
    // The finding takes the project's severity here, replacing the Error every pass gives.
    diagnostic.severity = *level;
    kept.push_back(std::move(diagnostic));
  }
  // The stable sort keeps the pass order among findings that start at the same place.
  std::stable_sort(kept.begin(), kept.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return std::pair(a.range.start.line, a.range.start.character) <
           std::pair(b.range.start.line, b.range.start.character);
  });
  return kept;
}

std::pair<std::string, std::vector<Diagnostic>> Checker::settingFaults(const TextDocumentIdentifier& identifier) {
  const IndexedDocument* indexed = workspace.getDocumentByUri(identifier.uri);
  const KobuProject* project = indexed == nullptr ? nullptr : workspace.getProjectByDocument(indexed);
  // Without a project folder there is no Kobfile, and the empty pair carries no URI.
  if (project == nullptr || !project->folder()) return {};
  // The faults belong to the Kobfile's own URI, not to the document asked about.
  return {utils::pathToUri(*project->folder() / "Kobfile"), levelsOf(*project->folder()).faults};
}

const std::vector<Diagnostic>* Checker::keptTypeFindings(const IndexedDocument& indexed,
                                                         const KobuDocument& document) {
  // Drops the kept findings of documents that are gone or closed, so that the map holds only open
  // documents.
  std::erase_if(kept, [&](const auto& entry) {
    const IndexedDocument* held = workspace.getDocument(entry.first);
    return held == nullptr || !held->open;
  });
  // Closed documents keep nothing, and the null result makes check run the whole tree.
  if (!indexed.open) return nullptr;
  // A new entry matches no recorded version or dialect and is filled from the changes since its
  // defaults. Any change of dialect counts as a change of everything.
  Kept& findings = kept[utils::pathKey(indexed.path())];
  const TextChange change = findings.dialect == workspace.dialectVersion() ? document.changesSince(findings.version)
                                                                           : TextChange::everything();
  // A whole change means nothing kept can be trusted, so the whole tree is checked again.
  if (change.whole()) {
    std::vector<Diagnostic> all;
    checkTypesAndFields(indexed, document, all);
    findings.findings = std::move(all);
  } else if (!change.empty()) {
    // A finding starts under the node of the reach it was found under. The new
    // ones are found before anything kept changes: a request stopped while
    // it runs leaves what was kept as it was.
    const KobuDocument::Reach reach = document.reachOf(change);
    std::vector<Diagnostic> fresh;
    // Only the nodes of the reach are checked again, each with the overload that walks below a
    // given node.
    for (const TSNode node : reach.nodes) checkTypesAndFields(indexed, document, node, fresh);
    // Turns a tree point into a protocol position: the column comes from the current text through
    // the UTF-16 mapping, and the line is the row passed in.
    const auto utf16 = [&](TSPoint point, uint32_t row) {
      return Position(row, document.utfMappings->utf8ToUtf16(point.row, point.column).column);
    };
    const auto before = [](const Position& a, const Position& b) {
      return a.line < b.line || (a.line == b.line && a.character < b.character);
    };
    std::vector<Diagnostic>& held = findings.findings;
    // The replaced run starts at the first kept finding that does not start before the reach.
    // partition_point needs the kept findings that start before it to come first.
    const Position from = utf16(reach.from, reach.from.row);
    const auto first = std::partition_point(
        held.begin(), held.end(), [&](const Diagnostic& finding) { return before(finding.range.start, from); });
    auto last = held.end();
    if (reach.until) {
      // until is a point in the new text, while the kept findings still hold the old rows, so its
      // row is moved back by rowDelta before the comparison.
      const Position oldUntil = utf16(*reach.until, static_cast<uint32_t>(reach.until->row - change.rowDelta));
      last = std::partition_point(first, held.end(),
                                  [&](const Diagnostic& finding) { return before(finding.range.start, oldUntil); });
    }
    // Findings after the reach keep their text and only move by the lines the change added or
    // removed: inserting two lines shifts each of them two lines down.
    for (auto later = last; later != held.end(); ++later) {
      later->range.start.line = static_cast<uint32_t>(later->range.start.line + change.rowDelta);
      later->range.end.line = static_cast<uint32_t>(later->range.end.line + change.rowDelta);
    }
    // The kept findings between from and until give way to the fresh ones, at the same place in
    // the list. Without an until, everything from from on is replaced and nothing is shifted.
    const auto at = held.erase(first, last);
    held.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  }
  // Recorded last, so the next call asks the document only for the changes made after this one.
  findings.version = document.version();
  findings.dialect = workspace.dialectVersion();
  return &findings.findings;
}

void Checker::checkTypesAndFields(const IndexedDocument& indexed, const KobuDocument& document,
                                  std::vector<Diagnostic>& findings) const {
  // The whole tree is walked from its root node.
  checkTypesAndFields(indexed, document, ts_tree_root_node(document.tree.get()), findings);
}

void Checker::checkTypesAndFields(const IndexedDocument& indexed, const KobuDocument& document, TSNode under,
                                  std::vector<Diagnostic>& findings) const {
  // Without an active dialect no type can be judged, so nothing is found.
  const Dialect* dialect = workspace.dialect().active();
  if (dialect == nullptr) return;
  const DocumentSlab& slab = indexed.slab();
  const TSPoint underStart = ts_node_start_point(under);
  // The meta blocks before the node are none of its.
  size_t nextBlock = static_cast<size_t>(
      std::partition_point(slab.metaBlocks.begin(), slab.metaBlocks.end(),
                           [&](const MetaBlockSite& site) {
                             return site.start.row < underStart.row ||
                                    (site.start.row == underStart.row && site.start.column < underStart.column);
                           }) -
      slab.metaBlocks.begin());
  // nextBlock starts at the first of the slab's meta blocks not before the walked node. It only
  // moves forward, as the query yields type words in text order, so the slab is scanned once over
  // the walk.
  kobuQuery(typeNodesQuery)
      .forEach(under, [&](TSNode node, const std::string& capture, TSNode parent) {
        // The walk starts under the node: its own parent is the tree's.
        if (ts_node_is_null(parent)) parent = ts_node_parent(node);
        // A type word the parser could not place is a syntax error already.
        if (ts_node_is_null(parent) || ts_node_is_error(parent)) return true;
        // The node's text is the name looked up, and its range is where unknown-type and
        // missing-field findings go.
        const std::string name = document.getNodeText(node);
        const Range range = document.rangeOf(node);
        Checked structure{nullptr, nullptr};
        if (capture == "part") {
          const DocumentPart* part = named(dialect->documentParts, name);
          if (part == nullptr) {
            findings.push_back(finding(
                range, "Unknown document part '" + name + "'" + didYouMean(name, namesOf(dialect->documentParts)),
                "unknown-part"));
            // Returning true lets the walk go on to the next type word.
            return true;
          }
          structure = {&part->metaBlock, "document part"};
        } else if (capture == "kobject") {
          const Kobject* kobject = named(dialect->kobjects, name);
          if (kobject == nullptr) {
            findings.push_back(finding(range,
                                       "Unknown kobject '" + name + "'" + didYouMean(name, namesOf(dialect->kobjects)),
                                       "unknown-kobject"));
            return true;
          }
          structure = {&kobject->metaBlock, "kobject"};
        } else {
          const Environment* environment = named(dialect->environments, name);
          if (environment == nullptr) {
            findings.push_back(
                finding(range, "Unknown environment '" + name + "'" + didYouMean(name, namesOf(dialect->environments)),
                        "unknown-environment"));
            return true;
          }
          // Only outer environments carry a meta block.
          if (std::string_view(ts_node_type(node)) != "outer_environment_type") return true;
          structure = {&environment->metaBlock, "environment"};
        }
        std::vector<std::string> present;
        // The meta block is looked for among the children of the type word's parent, the structure
        // both belong to.
        if (const std::optional<TSNode> block = utils::getChild(parent, "meta_block")) {
          const TSPoint start = ts_node_start_point(*block);
          // The slab's blocks are skipped up to the tree's meta block start, and the first block
          // that is not before it is taken as this block's record.
          while (nextBlock < slab.metaBlocks.size() && (slab.metaBlocks[nextBlock].start.row < start.row ||
                                                        (slab.metaBlocks[nextBlock].start.row == start.row &&
                                                         slab.metaBlocks[nextBlock].start.column < start.column))) {
            ++nextBlock;
          }
          if (nextBlock < slab.metaBlocks.size()) {
            const MetaBlockSite& site = slab.metaBlocks[nextBlock];
            const std::vector<std::string> declared = fieldNames(*structure.metaBlock);
            // firstField to endField index the block's fields in slab.fields.
            for (uint32_t i = site.firstField; i < site.endField; ++i) {
              const FieldSite& field = slab.fields[i];
              // Keys are compared without quotes, but the range keeps the key's written width,
              // quotes included.
              const std::string key = unquoted(field.key);
              present.push_back(key);
              if (std::find(declared.begin(), declared.end(), key) != declared.end()) continue;
              // Slab positions are UTF-8 byte columns; the finding needs UTF-16 columns. The end
              // column is the start plus the key's length in bytes, mapped the same way.
              const TSPoint keyStart = indexed.mapping().utf8ToUtf16(field.start.row, field.start.column);
              const TSPoint keyEnd = indexed.mapping().utf8ToUtf16(
                  field.start.row, field.start.column + static_cast<uint32_t>(field.key.size()));
              findings.push_back(
                  finding(Range(Position(keyStart.row, keyStart.column), Position(keyEnd.row, keyEnd.column)),
                          "'" + key + "' is no field of the " + structure.kind + " " + name + didYouMean(key, declared),
                          "unknown-field"));
            }
          }
        }
        // With no meta block, present stays empty and every required field is reported, each as
        // its own finding on the type name.
        for (const Field& required : structure.metaBlock->requiredFields) {
          if (std::find(present.begin(), present.end(), required.name) != present.end()) continue;
          findings.push_back(finding(range,
                                     "The " + std::string(structure.kind) + " " + name + " needs the field '" +
                                         required.name + "' in its meta block",
                                     "missing-field"));
        }
        return true;
      });
}

// Checks each plain field value and each inline value whose type is a reference kind against the
// declarations the project index holds.
void Checker::checkReferences(const IndexedDocument& indexed, const ProjectIndex& index,
                              std::vector<Diagnostic>& findings) const {
  const DialectManager& dialect = workspace.dialect();
  const auto checkValue = [&](const std::string& typeName, const std::string& value, const Range& range) {
    const std::vector<Reference>& references = dialect.getPossibleReferencesByTypeName(typeName);
    // A type name with no possible references is not a reference at all; one that the index
    // resolves through any of its references is fine.
    if (references.empty() || index.definition(references, value)) return;
    // The message names the first possible reference's meta key.
    findings.push_back(
        finding(range, "No document of the project declares the " + references.front().metaKey + " '" + value + "'",
                "broken-reference"));
  };
  const DocumentSlab& slab = indexed.slab();
  for (const FieldSite& field : slab.fields) {
    // The key, without quotes, is the type name; quoted values, lists and mappings are not
    // checked.
    if (plainValue(field.value)) checkValue(unquoted(field.key), field.value, field.valueRange);
  }
  for (const InlineSite& site : slab.inlines) {
    // An inline site without a value, or with an empty one, is skipped.
    if (site.hasValue && !site.value.empty()) checkValue(site.typeName, site.value, site.valueRange);
  }
}

// Each include site is checked on its own: a target that is neither indexed nor on disk is
// missing, and an indexed target from which the includes lead back to this document closes a
// cycle.
void Checker::checkIncludes(const IndexedDocument& indexed, std::vector<Diagnostic>& findings) const {
  for (const IncludeSite& include : indexed.slab().includes) {
    const IndexedDocument* target = workspace.getDocument(include.target);
    if (target == nullptr) {
      std::error_code error;
      // The error_code form reports failure instead of throwing. A file that exists but is not
      // indexed gets no finding and no cycle search.
      if (!fs::exists(include.target, error)) {
        findings.push_back(
            finding(include.range, "The included file '" + include.fileName + "' does not exist", "missing-include"));
      }
      continue;
    }
    // Breadth first from the included document, for the shortest way back.
    std::unordered_map<const IndexedDocument*, const IndexedDocument*> cameFrom{{target, nullptr}};
    // cameFrom maps each reached document to the one whose include led to it, and the target's
    // entry is null, which ends the walk back along the path.
    std::deque<const IndexedDocument*> waiting;
    // A document that includes itself needs no search: last stays null and the cycle is this one
    // include.
    if (target != &indexed) waiting.push_back(target);
    const IndexedDocument* last = nullptr;
    while (!waiting.empty() && last == nullptr) {
      const IndexedDocument* current = waiting.front();
      waiting.pop_front();
      for (const IncludeSite& next : current->slab().includes) {
        const IndexedDocument* reached = workspace.getDocument(next.target);
        if (reached == &indexed) {
          last = current;
          break;
        }
        // Each document joins the queue once, the first time it is reached; includes whose target
        // is not indexed are not followed.
        if (reached != nullptr && cameFrom.emplace(reached, current).second) waiting.push_back(reached);
      }
    }
    // No path back and no self-include means the include closes no cycle.
    if (last == nullptr && target != &indexed) continue;
    std::vector<const IndexedDocument*> chain;
    // Walks back from the document that includes this one to the target. For a including b, b
    // including c and c including a, chain is [c, b].
    for (const IndexedDocument* step = last; step != nullptr; step = cameFrom[step]) chain.push_back(step);
    std::string shown = indexed.path().filename().string();
    // Reversed, the example reads "a.kob → b.kob → c.kob → a.kob"; a self-include reads "a.kob →
    // a.kob".
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) shown += " → " + shownPath(indexed, **step);
    shown += " → " + indexed.path().filename().string();
    findings.push_back(finding(
        include.range, "The includes form a cycle: " + shown + "; a document cannot include itself", "include-cycle"));
  }
}

void Checker::checkDuplicates(const IndexedDocument& indexed, const ProjectIndex& index,
                              std::vector<Diagnostic>& findings) const {
  const DialectManager& dialect = workspace.dialect();
  for (const FieldSite& field : indexed.slab().fields) {
    // Only values of meta keys that the dialect marks as referenced can be declared twice. The key
    // is matched as written, quotes and all.
    if (field.value.empty() || !dialect.isReferencedMetaKey(field.key)) continue;
    // At most two declarations are asked for, enough to tell whether there is a second one.
    const std::vector<Declaration> declarations = index.declarationsOf(field.key, field.value, 2);
    if (declarations.size() < 2) continue;
    // The other declaration is whichever of the first two is not this field.
    const Declaration& other = declarations.front().field != &field ? declarations.front() : declarations[1];
    const std::string where =
        other.document == &indexed ? std::string("this document") : shownPath(indexed, *other.document);
    findings.push_back(finding(field.valueRange,
                               "The " + field.key + " '" + field.value + "' is declared twice: also in " + where +
                                   " at line " + std::to_string(other.field->valueRange.start.line + 1),
                               "duplicate-value"));
  }
}

// A finding is silenced by a comment on its own line or by a comment that fills the line above.
bool Checker::silenced(const KobuDocument& document, uint32_t line, const std::string& code) {
  // The line's text and the one above it, found through the document's rows:
  // a document has thousands of findings.
  if (line >= document.rowCount()) return false;
  // A directive is "%" or "#", then optional blanks, then "kobu: ignore", then optional codes
  // separated by blanks or commas. With no codes it silences every check; with codes, only those
  // named. "# kobu: ignore unknown-field, missing-field" silences those two codes.
  const auto silences = [&](std::string_view text, bool wholeLine) {
    static constexpr std::string_view directive = "kobu: ignore";
    const size_t at = text.find(directive);
    if (at == std::string_view::npos) return false;
    const std::string_view before = text.substr(0, at);
    const size_t marker = before.find_last_not_of(" \t");
    // Only blanks may stand between the comment marker and the directive.
    if (marker == std::string_view::npos || (before[marker] != '%' && before[marker] != '#')) return false;
    // For the line above, the marker must be the line's first non-blank character, so a trailing
    // comment there silences nothing below it.
    if (wholeLine && before.find_first_not_of(" \t") != marker) return false;
    std::string_view rest = text.substr(at + directive.size());
    // The directive must end at a blank, a carriage return or the line's end, so "kobu: ignored"
    // does not count.
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t' && rest.front() != '\r') return false;
    bool named = false;
    while (!rest.empty()) {
      const size_t begin = rest.find_first_not_of(" \t\r,");
      if (begin == std::string_view::npos) break;
      rest.remove_prefix(begin);
      const size_t end = std::min(rest.find_first_of(" \t\r,"), rest.size());
      if (rest.substr(0, end) == code) return true;
      named = true;
      rest.remove_prefix(end);
    }
    // Codes were named and none matched; a directive with no codes silences all.
    return !named;
  };
  return silences(document.lineText(line), false) || (line > 0 && silences(document.lineText(line - 1), true));
}

// Keeps one CheckLevels per project folder, rebuilt whenever the Kobfile's write time changes. The
// returned reference points into the map and is valid until the next rebuild of that folder.
const CheckLevels& Checker::levelsOf(const fs::path& projectFolder) {
  std::error_code error;
  // The error_code form reports a missing or unreadable Kobfile instead of throwing.
  const fs::file_time_type written = fs::last_write_time(projectFolder / "Kobfile", error);
  const std::string key = projectFolder.string();
  const auto found = levelsByFolder.find(key);
  // A Kobfile whose time cannot be read never hits the cache: the default levels are built again
  // on each call.
  if (found != levelsByFolder.end() && !error && found->second.written == written) return found->second.levels;
  CachedLevels& cached = levelsByFolder[key];
  // The minimum time marks an entry whose Kobfile could not be read.
  cached.written = error ? fs::file_time_type::min() : written;
  // Without a readable Kobfile every check stays at its own level and there are no faults to show.
  cached.levels = error ? CheckLevels() : CheckLevels(projectFolder);
  return cached.levels;
}
