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
  // Only the one byte at the cursor: a cursor just past a type word is not on it.
  const std::optional<TSNode> node =
      kobuQuery(hoverableNodesQuery)
          .first(ts_tree_root_node(document->tree.get()), point, TSPoint{point.row, point.column + 1});
  std::string nodeType;
  std::string nodeText;
  if (node) {
    nodeType = ts_node_type(*node);
    nodeText = document->getNodeText(*node);
  }
  return DialectManager::getInstance()->getDescription(nodeType, nodeText);
}
