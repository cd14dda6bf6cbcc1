#include "components/Hoverer.h"

#include "analyzer/KobuAnalyzer.h"
#include "dialect/DialectManager.h"
#include "document/KobuDocument.h"

const std::string Hoverer::hoverableNodesQuery = "hoverableNodesQuery";

const Component::QueryTable Hoverer::queryStringsByName = {
    {hoverableNodesQuery,
     {tree_sitter_kobu(),
      "\n(document_part_type) @node\n(kobject_type) @node\n(short_inner_environment_type) @node\n"
      "(verbose_inner_environment_type) @node\n(outer_environment_type) @node\n"}},
};

Hoverer::Hoverer(KobuAnalyzer* analyzer) : Component(analyzer) { prepareQueries(); }

const Component::QueryTable& Hoverer::getQueryStringByName() const { return queryStringsByName; }

std::string Hoverer::hover(const TextDocumentPositionParams& params) {
  const KobuDocument* document = analyzer->getDocumentByUri(params.text_document.uri);
  if (document == nullptr) return {};
  const TSPoint point = document->utfMappings->utf16ToUtf8(params.position.line, params.position.character);
  TSQueryCursorPtr cursor(ts_query_cursor_new());
  // Only the one byte at the cursor: a cursor just past a type word is not on it.
  ts_query_cursor_set_point_range(cursor.get(), point, TSPoint{point.row, point.column + 1});
  ts_query_cursor_exec(cursor.get(), query(hoverableNodesQuery), ts_tree_root_node(document->tree.get()));
  TSQueryMatch match;
  std::string nodeType;
  std::string nodeText;
  if (ts_query_cursor_next_match(cursor.get(), &match) && match.capture_count > 0) {
    nodeType = ts_node_type(match.captures[0].node);
    nodeText = document->getNodeText(match.captures[0].node);
  }
  return DialectManager::getInstance()->getDescription(nodeType, nodeText);
}
