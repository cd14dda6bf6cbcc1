/*
 * Answers go to definition, find references and rename, and works out the include rewrites that
 * moving files calls for. Positions are read through the indexed document's slab, and declarations
 * and uses through the project index. targetAt finds the label or reference under the cursor and
 * what declares it, and placesOf turns that target into its declaration and uses without
 * duplicates; references, prepareRename and rename all start from these two. Rename refuses a name
 * that another declaration already holds. For a name outside a plain set of characters, it parses
 * each touched document again with the name put in, and refuses if what the parser reads changes.
 * refactorDocumentReferences and plannedIncludeEdits write include paths relative to the
 * includer's folder as the file system resolves it.
 */
#include "components/Navigator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>

#include "base/Cancellation.h"
#include "base/RequestRefused.h"
#include "base/utils.h"
#include "index/IndexedDocument.h"
#include "workspace/Workspace.h"

// Everything is read from the index: the component compiles no queries.
const Component::QueryTable Navigator::queryStringsByName = {};

namespace fs = std::filesystem;

namespace {

// A location with an empty URI stands for "nothing found" in go to definition.
Location emptyLocation() { return Location("", Range(Position(0, 0), Position(0, 0))); }

// Requests give UTF-16 columns, while the slab's lookups take byte columns.
TSPoint pointOf(const IndexedDocument& document, const Position& position) {
  return document.mapping().utf16ToUtf8(position.line, position.character);
}

}  // namespace

Navigator::Navigator(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Navigator::getQueryStringByName() const { return queryStringsByName; }

Location Navigator::goToDefinition(const DefinitionParams& params) {
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return emptyLocation();
  const TSPoint point = pointOf(*document, params.position);
  const DocumentSlab& slab = document->slab();
  // The tests run in order: an include, then an inline reference, then a field, so that an include
  // is never read as anything else.
  if (const IncludeSite* include = slab.includeAt(point)) return navigateToFile(*document, include->fileName);
  if (const InlineSite* site = slab.inlineAt(point)) return findReference(*document, site->typeName, site->value);
  // A field counts only inside a meta block; there, a point on no field gives the empty location
  // instead of falling through to the next test.
  if (slab.metaBlockAt(point) != nullptr) {
    const FieldSite* field = slab.fieldAt(point);
    return field == nullptr ? emptyLocation() : findReference(*document, field->key, field->value);
  }
  return emptyLocation();
}

Location Navigator::navigateToFile(const IndexedDocument& document, const std::string& fileName) const {
  // The path as the workspace reaches it, links not followed, so that the
  // editor opens the document the workspace holds; a missing file fails with
  // the file system's error.
  const fs::path written = fileName;
  // A written path with a root is used as it stands, and any other is resolved against the
  // document's folder; "ch/a.kobu" in /p/main.kobu becomes /p/ch/a.kobu.
  const fs::path target =
      utils::normalizedPath(written.has_root_directory() ? written : document.path().parent_path() / written);
  if (!fs::exists(target)) {
    // This throws to the caller instead of returning the empty location.
    throw fs::filesystem_error("no such file", target, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return Location(utils::pathToUri(target), Range(Position(0, 0), Position(0, 0)));
}

Location Navigator::findReference(const IndexedDocument& document, const std::string& typeName,
                                  const std::string& value) const {
  const KobuProject* project = workspace.getProjectByDocument(&document);
  const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
  // A document outside every project, or a type name that refers to nothing in the dialect, gives
  // the empty location.
  if (project == nullptr || references.empty()) return emptyLocation();
  const std::optional<Declaration> found = project->index().definition(references, value);
  if (!found) return emptyLocation();
  // The location is the declaring field's value, not the whole meta block.
  return Location(found->document->uri(), found->field->valueRange);
}

const FieldSite* Navigator::fieldAt(const IndexedDocument& document, const Position& position) const {
  const TSPoint point = pointOf(document, position);
  // The same rule as in goToDefinition: a field is found only inside a meta block.
  return document.slab().metaBlockAt(point) == nullptr ? nullptr : document.slab().fieldAt(point);
}

std::optional<Navigator::Target> Navigator::targetAt(const IndexedDocument& document,
                                                     const Position& position) const {
  const KobuProject* project = workspace.getProjectByDocument(&document);
  if (project == nullptr) return std::nullopt;
  const DialectManager& dialect = workspace.dialect();
  const TSPoint point = pointOf(document, position);
  std::string name;
  Target target;
  // A field under the cursor wins; otherwise an inline reference counts only when it has a value.
  if (const FieldSite* field = fieldAt(document, position)) {
    // A field with an empty key names nothing to look up.
    if (field->key.empty()) return std::nullopt;
    target.value = field->value;
    target.range = field->valueRange;
    // A field under a referenced meta key is itself a label, so its uses are looked up under that
    // key alone.
    if (dialect.isReferencedMetaKey(field->key)) {
      target.metaKeys = {field->key};
      // A key that only a shorthand's own references name declares nothing,
      // though the shorthand's labels still refer to its values.
      const std::vector<Reference>& declared = dialect.references;
      if (std::any_of(declared.begin(), declared.end(),
                      [&](const Reference& reference) { return reference.metaKey == field->key; })) {
        // The declaration is set only when some reference of the dialect names this key.
        target.declaration = Declaration{&document, field};
      }
      return target;
    }
    name = field->key;
  } else if (const InlineSite* site = document.slab().inlineAt(point); site != nullptr && site->hasValue) {
    target.value = site->value;
    target.range = site->valueRange;
    name = site->typeName;
  }
  // No field or inline under the cursor, or a name the dialect links to no meta key, means there
  // is nothing to find or rename.
  if (name.empty() || dialect.getReferencedMetaKeys(name).empty()) return std::nullopt;
  target.declaration = project->index().definition(dialect.getPossibleReferencesByTypeName(name), target.value);
  target.metaKeys =
      target.declaration ? std::vector<std::string>{target.declaration->field->key} : dialect.getReferencedMetaKeys(name);
  return target;
}

std::vector<Use> Navigator::placesOf(const IndexedDocument& document, const Target& target,
                                     bool includeDeclaration) const {
  std::vector<Use> places;
  // The declaration goes first and is left out of the sort below.
  if (includeDeclaration && target.declaration) {
    places.push_back(Use{target.declaration->document, target.declaration->field, nullptr});
  }
  const KobuProject* project = workspace.getProjectByDocument(&document);
  // One use can be listed under several keys; it is recognised by its document and its field or
  // inline pointer.
  std::set<std::pair<const void*, const void*>> seen;
  const size_t first = places.size();
  for (const std::string& metaKey : target.metaKeys) {
    // The project is dereferenced without a check, so callers pass targets that targetAt made,
    // which it makes only for a document in a project.
    for (const Use& use : project->index().uses(metaKey, target.value)) {
      const void* site = use.field != nullptr ? static_cast<const void*>(use.field) : use.inlineSite;
      if (seen.emplace(use.document, site).second) places.push_back(use);
    }
  }
  // With one key, the index's order is kept as it is; only lists merged from several keys are
  // sorted again.
  if (target.metaKeys.size() > 1) {
    // In the index's order: documents by path, fields before the places in
    // the text, each in document order.
    std::stable_sort(places.begin() + static_cast<std::ptrdiff_t>(first), places.end(),
                     [](const Use& a, const Use& b) {
                       if (a.document != b.document) return ByPath()(a.document, b.document);
                       // Within a document, fields come before inlines, and each kind is ordered
                       // by pointer, which is slab order, since both lie in the slab's vectors.
                       if ((a.field != nullptr) != (b.field != nullptr)) return a.field != nullptr;
                       return a.field != nullptr ? a.field < b.field : a.inlineSite < b.inlineSite;
                     });
  }
  return places;
}

std::vector<Location> Navigator::references(const ReferenceParams& params) {
  std::vector<Location> locations;
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const std::optional<Target> target = document == nullptr ? std::nullopt : targetAt(*document, params.position);
  if (!target) return locations;
  // include_declaration decides whether the declaration leads the list.
  for (const Use& use : placesOf(*document, *target, params.include_declaration)) {
    locations.emplace_back(use.document->uri(), use.range());
  }
  return locations;
}

Range Navigator::prepareRename(const TextDocumentPositionParams& params) {
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const std::optional<Target> target = document == nullptr ? std::nullopt : targetAt(*document, params.position);
  if (!target) {
    throw RequestRefused(
        "Nothing to rename here: place the cursor on a label, or on a reference to one (.ref:label, #label, "
        "@label, a field that refers to a label)");
  }
  // The range of the value alone, so the editor selects just the label and not the whole field or
  // reference.
  return target->range;
}

WorkspaceEdit Navigator::rename(const RenameParams& params) {
  WorkspaceEdit edit;
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const std::optional<Target> target = document == nullptr ? std::nullopt : targetAt(*document, params.position);
  // Renaming to the same name gives an empty edit rather than a refusal.
  if (!target || params.new_name == target->value) return edit;
  const std::string& newName = params.new_name;
  if (newName.empty()) throw RequestRefused("The new name is empty");

  std::vector<Reference> declaredUnder;
  // Each key the target uses becomes a reference built from the key alone, so that definition
  // looks up the new name under those keys.
  for (const std::string& metaKey : target->metaKeys) declaredUnder.emplace_back(metaKey, "", "");
  const KobuProject* project = workspace.getProjectByDocument(document);
  // Any declaration that already holds the new name under those keys stops the rename before
  // anything is edited.
  if (const std::optional<Declaration> taken = project->index().definition(declaredUnder, newName)) {
    const StructureSite* structure = nullptr;
    const MetaBlockSite& block = taken->metaBlock();
    if (block.structure != MetaBlockSite::noStructure) structure = &taken->document->slab().structures[block.structure];
    std::string what = structure == nullptr ? "another structure" : structure->typeWord;
    if (structure != nullptr && !structure->title.empty()) {
      // A title as written ends before the line break, CR included.
      std::string title = structure->title;
      // A title taken from a CR LF line still ends in CR, which would break the message.
      if (title.ends_with('\r')) title.pop_back();
      what += " \"" + title + "\"";
    }
    // Lines are shown counting from 1.
    throw RequestRefused("Cannot rename to '" + newName + "': " + what + " in " + taken->document->path().string() +
                         " (line " + std::to_string(taken->field->valueRange.start.line + 1) +
                         ") already declares it");
  }

  // The declaration is included here, because its value is renamed too.
  const std::vector<Use> places = placesOf(*document, *target, true);
  std::vector<const IndexedDocument*> touched;
  for (const Use& use : places) {
    // Each document is listed once, in the order of its first use.
    if (std::find(touched.begin(), touched.end(), use.document) == touched.end()) touched.push_back(use.document);
  }
  // A name of ASCII letters, digits, "_" and "-" that starts with a letter
  // or "_" and is no YAML keyword reads at every kind of place as the name it
  // replaces read there: a label after "#" or "@", the body of a short inner
  // environment, a YAML string; what ended the old name ends it too. Any
  // other name is checked by reading each touched document again, which
  // costs a parse of each.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  std::string lower = newName;
  // Lowercased so that "True" and "NULL" are caught as YAML keywords as well.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // "sec-2" and "_a" are plain; "2sec" (starts with a digit), "Null" (a keyword) and "a.b" (a dot)
  // are not.
  const bool plain = letter(newName.front()) && lower != "true" && lower != "false" && lower != "null" &&
                     std::all_of(newName.begin(), newName.end(),
                                 [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-'; });
  // Plain names skip the check, while any other name costs a parse of each touched document.
  for (const IndexedDocument* changed : plain ? std::vector<const IndexedDocument*>{} : touched) {
    // A cancelled request stops here, between parses.
    Cancellation::checkpoint();
    std::vector<Use> inDocument;
    std::copy_if(places.begin(), places.end(), std::back_inserter(inDocument),
                 [&](const Use& use) { return use.document == changed; });
    checkRenamedText(*changed, inDocument, newName);
  }
  // Every place gets the same text: the new name over the old value's range.
  for (const Use& use : places) edit.add_change(use.document->uri(), TextEdit(use.range(), newName));
  return edit;
}

namespace {

// The byte offset of a point of the text.
size_t offsetOf(const std::string& text, TSPoint point) {
  size_t offset = 0;
  for (uint32_t row = 0; row < point.row; ++row) {
    const size_t end = text.find('\n', offset);
    // A row past the last line gives the text's size, and the column is clamped to it as well; in
    // "ab\ncd", point (1,1) gives 4.
    if (end == std::string::npos) return text.size();
    offset = end + 1;
  }
  return std::min(text.size(), offset + point.column);
}

std::string sExpression(const KobuDocument& document) {
  // Tree-sitter hands back a string allocated with malloc that the caller must free, so it is
  // copied first.
  char* text = ts_node_string(ts_tree_root_node(document.tree.get()));
  std::string copy = text;
  free(text);
  return copy;
}

// Why a name cannot stand at a use of this kind, for the writer.
std::string ruleFor(const Use& use) {
  // The message depends on the kind of place: a field, a label after "#" or "@", or the body of
  // the short inner environment named by typeName.
  if (use.field != nullptr) return "a field's value must read as a plain YAML value";
  if (use.inlineSite->typeName == "#" || use.inlineSite->typeName == "@") {
    return "a label after '" + use.inlineSite->typeName + "' is ASCII letters, digits, '-' and '_'";
  }
  return "the body of ." + use.inlineSite->typeName + ": is one word without spaces or closing punctuation";
}

}  // namespace

void Navigator::checkRenamedText(const IndexedDocument& changed, const std::vector<Use>& places,
                                 const std::string& newName) {
  // Ranges come from the indexed document and offsets from the parsed one, so both must hold the
  // same text.
  const KobuDocument& before = *workspace.parsedDocument(changed.uri());
  const DocumentSlab& slab = changed.slab();
  std::vector<std::pair<size_t, size_t>> spans;
  std::set<size_t> renamedFields;
  std::set<size_t> renamedInlines;
  for (const Use& use : places) {
    const Range& range = use.range();
    const TSPoint start = changed.mapping().utf16ToUtf8(range.start.line, range.start.character);
    const TSPoint end = changed.mapping().utf16ToUtf8(range.end.line, range.end.character);
    spans.emplace_back(offsetOf(before.source, start), offsetOf(before.source, end));
    // The use's index in the slab's vector, by pointer difference; this needs the use to point
    // into this very slab.
    if (use.field != nullptr) renamedFields.insert(static_cast<size_t>(use.field - slab.fields.data()));
    if (use.inlineSite != nullptr) renamedInlines.insert(static_cast<size_t>(use.inlineSite - slab.inlines.data()));
  }
  // Sorted so that the new text is built in one pass from front to back.
  std::sort(spans.begin(), spans.end());
  std::string text;
  size_t copied = 0;
  // For "see #a and #a" with spans [5,6) and [12,13) and the name "bb", the result is "see #bb and
  // #bb".
  for (const auto& [start, end] : spans) {
    text.append(before.source, copied, start - copied);
    text += newName;
    copied = end;
  }
  text.append(before.source, copied);

  // The new text is parsed into a throwaway document with the component's parser; nothing in the
  // workspace changes.
  const KobuDocument after(changed.path(), text, parser);
  const DocumentSlab renamed(after);
  const auto refuse = [&](const std::string& why) {
    throw RequestRefused("Cannot rename to '" + newName + "' in " + changed.path().string() + ": " + why);
  };
  // The strictest rule among the places, for a change that no one place explains.
  const Use* strictest = &places.front();
  for (const Use& use : places) {
    if (use.inlineSite != nullptr && (strictest->inlineSite == nullptr || use.inlineSite->typeName == "#" ||
                                      use.inlineSite->typeName == "@")) {
      strictest = &use;
    }
  }
  // Equal counts are what make the index-by-index comparisons below valid.
  if (renamed.fields.size() != slab.fields.size() || renamed.inlines.size() != slab.inlines.size() ||
      renamed.includes.size() != slab.includes.size() || renamed.structures.size() != slab.structures.size()) {
    refuse(ruleFor(*strictest));
  }
  for (size_t i = 0; i < slab.inlines.size(); ++i) {
    const bool isRenamed = renamedInlines.contains(i);
    // A renamed inline must now read the new name, and every other inline must keep its old value.
    const std::string& expected = isRenamed ? newName : slab.inlines[i].value;
    if (renamed.inlines[i].typeName != slab.inlines[i].typeName || renamed.inlines[i].value != expected) {
      // When the renamed place itself reads wrongly, its own rule is given; any other change falls
      // back to the strictest rule.
      refuse(ruleFor(isRenamed ? Use{&changed, nullptr, &slab.inlines[i]} : *strictest));
    }
  }
  for (size_t i = 0; i < slab.fields.size(); ++i) {
    const std::string& expected = renamedFields.contains(i) ? newName : slab.fields[i].value;
    if (renamed.fields[i].key != slab.fields[i].key || renamed.fields[i].value != expected) {
      refuse(ruleFor(renamedFields.contains(i) ? Use{&changed, &slab.fields[i], nullptr} : *strictest));
    }
  }
  // ts_node_string prints node types and nesting but no text, so this catches any change in
  // structure while letting the renamed values differ.
  if (sExpression(after) != sExpression(before)) refuse(ruleFor(*strictest));
}

WorkspaceEdit Navigator::refactorDocumentReferences(
    const std::vector<std::pair<std::string, std::string>>& renamedPaths) {
  // Every include, in any project, that names a moved document's old path as
  // written, found through the index by that path; one lookup per move.
  std::vector<const IndexedDocument*> includers;
  std::unordered_map<const IndexedDocument*, std::vector<TextEdit>> edits;
  std::unordered_map<std::string, fs::path> resolvedFolders;
  for (const auto& [oldPath, newPath] : renamedPaths) {
    std::error_code error;
    // A new path that cannot be resolved skips its move entirely.
    const fs::path target = fs::weakly_canonical(newPath, error);
    if (error) continue;
    // Reset for each move, so an include indexed by several projects is edited only once.
    std::set<const IncludeSite*> found;
    for (const auto& project : workspace.allProjects()) {
      for (const Inclusion& inclusion : project->index().includers(utils::pathKey(oldPath))) {
        if (!found.insert(inclusion.include).second) continue;
        const fs::path folder = inclusion.document->path().parent_path();
        // Each folder is resolved once and then read from this cache.
        auto base = resolvedFolders.find(folder.string());
        if (base == resolvedFolders.end()) {
          base = resolvedFolders.emplace(folder.string(), fs::weakly_canonical(folder, error)).first;
        }
        if (error) continue;
        std::vector<TextEdit>& documentEdits = edits[inclusion.document];
        // includers keeps documents in the order of their first edit, so the edit lists them in a
        // fixed order that the map cannot give.
        if (documentEdits.empty()) includers.push_back(inclusion.document);
        // The path from the includer's resolved folder to the new path; from /p/a to /p/b/x.kobu
        // it is "../b/x.kobu".
        documentEdits.emplace_back(inclusion.include->range, target.lexically_relative(base->second).generic_string());
      }
    }
  }
  WorkspaceEdit edit;
  for (const IndexedDocument* includer : includers) {
    for (const TextEdit& change : edits.at(includer)) edit.add_change(includer->uri(), change);
  }
  return edit;
}

WorkspaceEdit Navigator::plannedIncludeEdits(const std::vector<std::pair<std::string, std::string>>& renames) {
  // A move without a destination is skipped in both passes below.
  const std::vector<Workspace::Move> moves = workspace.plannedMoves(renames);
  std::unordered_map<const IndexedDocument*, fs::path> destinations;
  for (const Workspace::Move& move : moves) {
    if (move.to) destinations.emplace(move.document, *move.to);
  }
  // Where a document will be once all the moves are done.
  const auto whereAfter = [&](const IndexedDocument* document) {
    const auto moved = destinations.find(document);
    return moved == destinations.end() ? document->path() : moved->second;
  };
  // Paths are written between the folders as the file system resolves them,
  // as refactorDocumentReferences writes them.
  const auto written = [](const fs::path& target, const fs::path& folder) -> std::optional<std::string> {
    std::error_code error;
    const fs::path resolvedTarget = fs::weakly_canonical(target, error);
    if (error) return std::nullopt;
    const fs::path resolvedFolder = fs::weakly_canonical(folder, error);
    if (error) return std::nullopt;
    return resolvedTarget.lexically_relative(resolvedFolder).generic_string();
  };

  std::vector<const IndexedDocument*> includers;
  std::unordered_map<const IndexedDocument*, std::vector<TextEdit>> edits;
  std::set<const IncludeSite*> done;
  const auto rewrite = [&](const IndexedDocument* includer, const IncludeSite& include, const fs::path& target) {
    // Each include is rewritten at most once, so the first pass decides for includes it reaches.
    if (!done.insert(&include).second) return;
    const std::optional<std::string> text = written(target, whereAfter(includer).parent_path());
    // An unresolvable path, an empty one or one equal to the written text gives no edit.
    if (!text || text->empty() || *text == include.fileName) return;
    std::vector<TextEdit>& documentEdits = edits[includer];
    if (documentEdits.empty()) includers.push_back(includer);
    documentEdits.emplace_back(include.range, *text);
  };
  // First pass: every include that names a moved document, written from the includer's folder
  // after the moves.
  for (const Workspace::Move& move : moves) {
    if (!move.to) continue;
    Cancellation::checkpoint();
    for (const auto& project : workspace.allProjects()) {
      for (const Inclusion& inclusion : project->index().includers(utils::pathKey(move.from))) {
        rewrite(inclusion.document, *inclusion.include, *move.to);
      }
    }
  }
  // Second pass: a moved document's own relative includes of files that stay, written from its new
  // folder.
  for (const Workspace::Move& move : moves) {
    if (!move.to) continue;
    for (const IncludeSite& include : move.document->slab().includes) {
      // A path with a root stays valid wherever the including document goes.
      if (fs::path(include.fileName).has_root_directory()) continue;
      const IndexedDocument* target = workspace.getDocument(include.target);
      // Targets that move too were already rewritten in the first pass.
      if (target != nullptr && destinations.contains(target)) continue;
      rewrite(move.document, include, fs::path(include.target));
    }
  }
  WorkspaceEdit edit;
  for (const IndexedDocument* includer : includers) {
    for (const TextEdit& change : edits.at(includer)) edit.add_change(includer->uri(), change);
  }
  return edit;
}
