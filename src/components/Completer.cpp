/*
 * Offers completions at a cursor in a project document. The text of the line before the cursor is
 * sorted into a request: line start, field name, field value, shorthand or inner environment. Each
 * kind is answered from the active dialect or from the project index. requestAt reads only the
 * text and the slab; triggeredBy reruns it for a trigger character, and when the text does not fit
 * the trigger it builds the request from the trigger alone, with a tree-sitter query for ':'.
 * Every item replaces the request's typed range with its own text.
 */
#include "components/Completer.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "base/utils.h"
#include "dialect/Dialect.h"
#include "base/Utf8.h"
#include "workspace/KobuProject.h"
#include "workspace/Workspace.h"

const std::string Completer::includeCollisionQuery = "includeCollisionQuery";
const std::string Completer::shortInnerEnvironmentQuery = "shortInnerEnvironmentQuery";

// The first query captures blocks and kobjects, to tell whether a lone dot sits inside one; the
// second captures the type of a short inner environment, looked up around a typed colon.
const Component::QueryTable Completer::queryStringsByName = {
    {includeCollisionQuery, {tree_sitter_kobu(), "\n(block) @b\n(kobject) @ob\n"}},
    {shortInnerEnvironmentQuery, {tree_sitter_kobu(), "(short_inner_environment_type) @siet"}},
};

namespace fs = std::filesystem;

namespace {

// A choice of a snippet's choice list, with the characters that the snippet
// syntax gives a meaning there escaped.
std::string snippetChoice(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // Only ',', '|' and '\' get a backslash; for example "a,b.kob" becomes "a\,b.kob", so the
    // comma stays inside one choice.
    if (c == ',' || c == '|' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// What may be typed of an item: a label, a type or a field name. The
// characters that start something else end it.
bool isWordCharacter(char c) {
  // For example, at the end of "x.sec" the word is "sec", because the dot ends it.
  return !isSpace(c) && c != '.' && c != ':' && c != '#' && c != '@' && c != '"' && c != '\r';
}

bool isTypeCharacter(char c) {
  // Only ASCII letters, digits, '_' and '-' count; requestAt uses this to walk back over the type
  // name before a colon.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The text of the line before the byte column.
std::string_view lineBefore(const std::string& source, TSPoint point) {
  size_t start = 0;
  for (uint32_t row = 0; row < point.row; ++row) {
    const size_t end = source.find('\n', start);
    // A row past the last line of the source gives an empty view.
    if (end == std::string::npos) return {};
    start = end + 1;
  }
  const size_t end = source.find('\n', start);
  // The column is clamped to the end of its line, so it never runs into the next one: on the line
  // "ab" column 5 gives "ab".
  const size_t length = std::min<size_t>(point.column, (end == std::string::npos ? source.size() : end) - start);
  return std::string_view(source).substr(start, length);
}

CompletionItem item(const std::string& label, CompletionItemKind kind, const Range& typed, std::string newText,
                    std::string detail) {
  CompletionItem made(label, kind);
  made.text_edit = TextEdit(typed, std::move(newText));
  made.detail = std::move(detail);
  return made;
}

}  // namespace

Completer::Completer(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Completer::getQueryStringByName() const { return queryStringsByName; }

std::vector<CompletionItem> Completer::complete(const CompletionParams& params) {
  std::vector<CompletionItem> items;
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  // A document that is not open, or that belongs to no project, gets no items.
  if (document == nullptr || workspace.getProjectByDocument(document) == nullptr) return items;
  Request request = requestAt(*document, params.position);
  bool checkCollision = false;
  if (params.context && params.context->trigger_kind == CompletionTriggerKind::TriggerCharacter) {
    const std::optional<std::string>& trigger = params.context->trigger_character;
    // Any trigger other than one of ". : # @" returns nothing.
    if (!trigger || trigger->size() != 1 || std::string(".:#@").find((*trigger)[0]) == std::string::npos) return items;
    request = triggeredBy(*document, params, (*trigger)[0]);
    // Only a dot trigger is checked against enclosing blocks and kobjects in completeLineStart.
    checkCollision = (*trigger)[0] == '.';
  }
  switch (request.kind) {
    case Request::Kind::LineStart:
      completeLineStart(items, *document, request, checkCollision, params.position);
      break;
    case Request::Kind::InnerEnvironment:
    case Request::Kind::Shorthand:
    case Request::Kind::FieldValue:
      completeValues(items, *document, request.name, request.typed);
      break;
    case Request::Kind::FieldName:
      completeFields(items, *document, request);
      break;
    case Request::Kind::None:
      break;
  }
  return items;
}

Completer::Request Completer::requestAt(const IndexedDocument& document, const Position& position) const {
  Request request;
  // The UTF-16 position is turned into a byte point, because the slab and the line text work in
  // bytes.
  const TSPoint point = document.mapping().utf16ToUtf8(position.line, position.character);
  const std::string_view line = lineBefore(document.document().source, point);
  size_t start = line.size();
  while (start > 0 && isWordCharacter(line[start - 1])) --start;
  // The typed part, in UTF-16 columns.
  const TSPoint typedStart = document.mapping().utf8ToUtf16(point.row, static_cast<uint32_t>(start));
  request.typed = Range(Position(typedStart.row, typedStart.column), position);
  const bool indented = !line.empty() && isSpace(line[0]);
  const size_t firstWord = line.find_first_not_of(" \t");

  // In a meta block, or on an indented line right after one or after a
  // structure's header: fields.
  const DocumentSlab& slab = document.slab();
  if (indented) {
    // The last meta block that belongs to a structure and whose rows, plus the one below, hold the
    // cursor row wins.
    for (uint32_t i = 0; i < slab.metaBlocks.size(); ++i) {
      const MetaBlockSite& block = slab.metaBlocks[i];
      if (point.row < block.firstRow || point.row > block.lastRow + 1 || block.structure == MetaBlockSite::noStructure)
        continue;
      request.structure = &slab.structures[block.structure];
      request.metaBlock = i;
    }
    if (request.structure == nullptr) {
      for (const StructureSite& structure : slab.structures) {
        // Without a meta block, the last structure whose header ends on the line above the cursor
        // is used.
        if (structure.headerRange.end.line + 1 == position.line) request.structure = &structure;
      }
    }
    if (request.structure != nullptr) {
      const std::string_view written = line.substr(firstWord == std::string_view::npos ? line.size() : firstWord);
      const size_t colon = written.find(':');
      if (colon == std::string_view::npos) {
        // Without a colon this is a field name only when nothing but blanks come before the typed
        // word; in any case it returns here, so the shorthand checks below are skipped.
        if (firstWord == std::string_view::npos || firstWord == start) request.kind = Request::Kind::FieldName;
        return request;
      }
      // After "key:" the value, written after the colon and its spaces.
      const std::string_view afterColon = written.substr(colon + 1);
      const size_t valueStart = afterColon.find_first_not_of(' ');
      // This is the byte offset of the first non-space after the colon, or the line end. On "
      // title: Int", written is "title: Int", afterColon is " Int", and the offset is 12 - 4 + 1 =
      // 9, the 'I'.
      const size_t valueOffset = line.size() - afterColon.size() + (valueStart == std::string_view::npos ? afterColon.size() : valueStart);
      const TSPoint valueStartPoint = document.mapping().utf8ToUtf16(point.row, static_cast<uint32_t>(valueOffset));
      request.typed = Range(Position(valueStartPoint.row, valueStartPoint.column), position);
      request.kind = Request::Kind::FieldValue;
      // The key before the colon is used as the type name when references are looked up.
      request.name = std::string(written.substr(0, colon));
      return request;
    }
  }

  // A word typed from column 0 has nothing before it, so the request stays None.
  if (start == 0) return request;
  const char before = line[start - 1];
  if (before == '#' || before == '@') {
    request.kind = Request::Kind::Shorthand;
    request.name = std::string(1, before);
  } else if (before == ':') {
    size_t typeStart = start - 1;
    while (typeStart > 0 && isTypeCharacter(line[typeStart - 1])) --typeStart;
    // At least one type character and a dot before it are needed. On "  .figure:ca", start is 10,
    // typeStart walks back to 3, line[2] is '.', and the name is "figure".
    if (typeStart > 0 && typeStart < start - 1 && line[typeStart - 1] == '.') {
      request.kind = Request::Kind::InnerEnvironment;
      request.name = std::string(line.substr(typeStart, start - 1 - typeStart));
    }
  } else if (before == '.' && line.find_first_not_of(" \t") == start - 1) {
    request.kind = Request::Kind::LineStart;
  }
  return request;
}

Completer::Request Completer::triggeredBy(const IndexedDocument& document, const CompletionParams& params,
                                          char trigger) {
  Request request = requestAt(document, params.position);
  const bool matches =
      (trigger == '.' && request.kind == Request::Kind::LineStart) ||
      (trigger == ':' && request.kind == Request::Kind::InnerEnvironment) ||
      ((trigger == '#' || trigger == '@') && request.kind == Request::Kind::Shorthand && request.name[0] == trigger);
  // When the text agrees with the trigger, the request read from the text is kept with its typed
  // range.
  if (matches) return request;
  request = Request();
  // Otherwise nothing counts as typed, and the items are inserted at the cursor.
  request.typed = Range(params.position, params.position);
  switch (trigger) {
    case '#':
    case '@':
      request.kind = Request::Kind::Shorthand;
      request.name = std::string(1, trigger);
      break;
    case '.':
      request.kind = Request::Kind::LineStart;
      break;
    case ':': {
      const KobuDocument& text = *workspace.parsedDocument(params.text_document.uri);
      const TSPoint point = text.utfMappings->utf16ToUtf8(params.position.line, params.position.character);
      // The query searches from two bytes before the cursor to one after it, so a cursor in the
      // first two columns finds nothing.
      if (point.column < 2) break;
      const std::optional<TSNode> type =
          kobuQuery(shortInnerEnvironmentQuery)
              .first(ts_tree_root_node(text.tree.get()), TSPoint{point.row, point.column - 2},
                     TSPoint{point.row, point.column + 1});
      if (!type) break;
      request.kind = Request::Kind::InnerEnvironment;
      request.name = text.getNodeText(*type);
      break;
    }
    default:
      break;
  }
  return request;
}

void Completer::completeLineStart(std::vector<CompletionItem>& items, const IndexedDocument& document,
                                  const Request& request, bool checkCollision, const Position& position) {
  const KobuProject* project = workspace.getProjectByDocument(&document);
  // The trigger character alone: inside a block or kobject a dot starts an
  // environment, not an include. Typed text tells more: a dot in the first
  // column starts an include, a document part, a kobject or an outer
  // environment; an indented one a kobject or an outer environment.
  if (checkCollision &&
      workspace.parsedDocument(document.uri())->nodeAt(kobuQuery(includeCollisionQuery), position).has_value()) {
    return;
  }
  // Beyond the lone trigger, the item is offered only when the typed part starts at UTF-16 column
  // 1, which means a dot in the first column.
  const bool atTop = checkCollision || request.typed.start.character == 1;
  if (atTop) {
    std::error_code error;
    // Paths are made relative to the document's folder. A failure on any path leaves error set, so
    // the later documents are skipped and no include item is offered.
    const fs::path folder = fs::weakly_canonical(document.path().parent_path(), error);
    std::string choices;
    for (const IndexedDocument* other : project->index().documents()) {
      if (other == &document || error) continue;
      const fs::path path = fs::weakly_canonical(other->path(), error);
      if (error) continue;
      // A name that is not UTF-8 cannot be written in a document.
      const std::string relative = path.lexically_relative(folder).generic_string();
      if (Utf8::firstInvalidByte(relative)) continue;
      if (!choices.empty()) choices += ',';
      choices += snippetChoice(relative);
    }
    if (!error) {
      // With no other documents the snippet has a placeholder; otherwise it has a choice list,
      // such as "include ${1|a.kob,sub/b.kob|}".
      const std::string snippet = choices.empty() ? "include ${1:file.kob}" : "include ${1|" + choices + "|}";
      CompletionItem include(".include", CompletionItemKind::Snippet, InsertTextFormat::Snippet, snippet);
      include.text_edit = TextEdit(request.typed, snippet);
      // The filter text leaves out the dot, so the typed word alone can match it.
      include.filter_text = "include";
      include.detail = "include another document";
      items.push_back(std::move(include));
    }
  }
  // The trigger character alone offers the include statement, as it always did.
  if (checkCollision) return;
  const Dialect* dialect = workspace.dialect().active();
  if (dialect == nullptr) return;
  if (atTop) {
    // Document parts are offered only at the top and followed by a space; kobjects and
    // environments are offered everywhere and followed by a colon.
    for (const auto& part : dialect->documentParts) {
      items.push_back(item(part->name, CompletionItemKind::Class, request.typed, part->name + " ", "document part"));
    }
  }
  for (const auto& kobject : dialect->kobjects) {
    items.push_back(item(kobject->name, CompletionItemKind::Struct, request.typed, kobject->name + ":", "kobject"));
  }
  for (const auto& environment : dialect->environments) {
    items.push_back(
        item(environment->name, CompletionItemKind::Keyword, request.typed, environment->name + ":", "environment"));
  }
}

void Completer::completeValues(std::vector<CompletionItem>& items, const IndexedDocument& document,
                               const std::string& typeName, const Range& typed) {
  const KobuProject* project = workspace.getProjectByDocument(&document);
  // The dialect lists the references that a value of this type name may point to, and the project
  // index gives their declarations.
  const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
  std::set<std::string> offered;
  for (const Declaration& declaration : project->index().declarations(references)) {
    const std::string& value = declaration.field->value;
    // Only the first declaration of each value is offered; later ones with the same value are
    // skipped.
    if (!offered.insert(value).second) continue;
    // Where it is declared: its structure's type word and title, and its file.
    std::string where;
    const MetaBlockSite& block = declaration.metaBlock();
    if (block.structure != MetaBlockSite::noStructure) {
      const StructureSite& structure = declaration.document->slab().structures[block.structure];
      where = structure.typeWord.empty() ? structure.nodeType : structure.typeWord;
      std::string title = structure.title;
      // A title read up to a CRLF line end keeps its '\r', which is dropped here.
      if (title.ends_with('\r')) title.pop_back();
      if (!title.empty()) where += " " + title;
      where += " — ";
    }
    const fs::path& path = declaration.document->path();
    where += project->folder() ? path.lexically_relative(*project->folder()).generic_string() : path.filename().string();
    items.push_back(item(value, CompletionItemKind::Reference, typed, value, where));
  }
}

const MetaBlock* Completer::declaredMetaBlock(const StructureSite& structure) const {
  const Dialect* dialect = workspace.dialect().active();
  if (dialect == nullptr) return nullptr;
  const auto find = [&](const auto& elements) -> const MetaBlock* {
    for (const auto& element : elements) {
      if (element->name == structure.typeWord) return &element->metaBlock;
    }
    return nullptr;
  };
  // The list searched follows the node type; any node type other than document_part or kobject is
  // looked up among environments.
  if (structure.nodeType == "document_part") return find(dialect->documentParts);
  if (structure.nodeType == "kobject") return find(dialect->kobjects);
  return find(dialect->environments);
}

void Completer::completeFields(std::vector<CompletionItem>& items, const IndexedDocument& document,
                               const Request& request) {
  const MetaBlock* declared = declaredMetaBlock(*request.structure);
  if (declared == nullptr) return;
  std::set<std::string> present;
  const DocumentSlab& slab = document.slab();
  // UINT32_MAX means the structure was found from its header and not from a meta block, so no
  // field counts as present.
  if (request.metaBlock != UINT32_MAX) {
    const MetaBlockSite& block = slab.metaBlocks[request.metaBlock];
    for (uint32_t i = block.firstField; i < block.endField; ++i) {
      // The field being typed is not yet present.
      if (slab.fields[i].start.row != request.typed.start.line) present.insert(slab.fields[i].key);
    }
  }
  const std::string& type = request.structure->typeWord;
  // Required fields come before optional ones, and the present set also keeps a name found in both
  // lists to one item, marked required.
  for (const auto* fields : {&declared->requiredFields, &declared->optionalFields}) {
    const bool required = fields == &declared->requiredFields;
    for (const Field& field : *fields) {
      if (!present.insert(field.name).second) continue;
      CompletionItem made = item(field.name, CompletionItemKind::Field, request.typed, field.name + ": ",
                                 (required ? "required field of " : "field of ") + type);
      // The "0" and "1" prefixes sort required fields before optional ones, and fields of the same
      // kind by name.
      made.sort_text = (required ? "0" : "1") + field.name;
      items.push_back(std::move(made));
    }
  }
}
