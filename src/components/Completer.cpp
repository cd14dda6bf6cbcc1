#include "components/Completer.h"

#include <filesystem>
#include <system_error>

#include "base/utils.h"
#include "dialect/Utf8.h"
#include "workspace/KobuProject.h"
#include "workspace/Workspace.h"

const std::string Completer::includeCollisionQuery = "includeCollisionQuery";
const std::string Completer::shortInnerEnvironmentQuery = "shortInnerEnvironmentQuery";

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
    if (c == ',' || c == '|' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

Completer::Completer(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Completer::getQueryStringByName() const { return queryStringsByName; }

std::vector<CompletionItem> Completer::complete(const CompletionParams& params) {
  std::vector<CompletionItem> items;
  if (!params.context || params.context->trigger_kind != CompletionTriggerKind::TriggerCharacter) return items;
  const std::optional<std::string>& trigger = params.context->trigger_character;
  if (!trigger || trigger->size() != 1) return items;
  switch ((*trigger)[0]) {
    case '#':
    case '@':
      completeShorthand(items, params);
      break;
    case '.':
      completeInclude(items, params);
      break;
    case ':':
      completeInnerEnvs(items, params);
      break;
    default:
      break;
  }
  return items;
}

void Completer::completeInclude(std::vector<CompletionItem>& items, const CompletionParams& params) {
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  const KobuProject* project = workspace.getProjectByDocument(document);
  if (project == nullptr) return;
  // Inside a block or kobject a dot starts an environment, not an include.
  if (workspace.parsedDocument(params.text_document.uri)->nodeAt(kobuQuery(includeCollisionQuery), params.position)) {
    return;
  }

  std::error_code error;
  const fs::path folder = fs::weakly_canonical(document->path().parent_path(), error);
  if (error) return;
  std::string choices;
  for (const IndexedDocument* other : project->index().documents()) {
    const fs::path path = fs::weakly_canonical(other->path(), error);
    if (error) continue;
    // A name that is not UTF-8 cannot be written in a document.
    const std::string relative = path.lexically_relative(folder).generic_string();
    if (Utf8::firstInvalidByte(relative)) continue;
    if (!choices.empty()) choices += ',';
    choices += snippetChoice(relative);
  }
  items.emplace_back(".include", CompletionItemKind::Snippet, InsertTextFormat::Snippet,
                     "include ${1|" + choices + "|}");
}

void Completer::completeInnerEnvs(std::vector<CompletionItem>& items, const CompletionParams& params) {
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return;
  const KobuDocument& text = *workspace.parsedDocument(params.text_document.uri);
  const TSPoint point = text.utfMappings->utf16ToUtf8(params.position.line, params.position.character);
  if (point.column < 2) return;
  const std::optional<TSNode> type =
      kobuQuery(shortInnerEnvironmentQuery)
          .first(ts_tree_root_node(text.tree.get()), TSPoint{point.row, point.column - 2},
                 TSPoint{point.row, point.column + 1});
  if (type) searchProjectForReferencables(items, document, text.getNodeText(*type));
}

void Completer::completeShorthand(std::vector<CompletionItem>& items, const CompletionParams& params) {
  const IndexedDocument* document = workspace.getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return;
  searchProjectForReferencables(items, document, params.context->trigger_character.value());
}

void Completer::searchProjectForReferencables(std::vector<CompletionItem>& items, const IndexedDocument* document,
                                              const std::string& typeName) {
  const KobuProject* project = workspace.getProjectByDocument(document);
  if (project == nullptr) return;
  const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
  for (const Declaration& declaration : project->index().declarations(references)) {
    items.emplace_back(declaration.field->value);
  }
}
