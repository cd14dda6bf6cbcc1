#include "components/Hoverer.h"

#include "dialect/DialectManager.h"
#include "document/KobuDocument.h"
#include "workspace/Workspace.h"

const std::string Hoverer::hoverableNodesQuery = "hoverableNodesQuery";

const Component::QueryTable Hoverer::queryStringsByName = {
    {hoverableNodesQuery,
     {tree_sitter_kobu(),
      "\n(document_part_type) @node\n(kobject_type) @node\n(short_inner_environment_type) @node\n"
      "(verbose_inner_environment_type) @node\n(outer_environment_type) @node\n"}},
};

Hoverer::Hoverer(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Hoverer::getQueryStringByName() const { return queryStringsByName; }

std::string Hoverer::hover(const TextDocumentPositionParams& params) {
  const KobuDocument* document = workspace.parsedDocument(params.text_document.uri);
  if (document == nullptr) return {};
  const std::optional<TSNode> node = document->nodeAt(kobuQuery(hoverableNodesQuery), params.position);
  std::string nodeType;
  std::string nodeText;
  if (node) {
    nodeType = ts_node_type(*node);
    nodeText = document->getNodeText(*node);
  }
  return workspace.dialect().getDescription(nodeType, nodeText);
}
