#include "components/Folder.h"

#include "document/KobuDocument.h"
#include "workspace/Workspace.h"

const std::string Folder::foldableTypesQuery = "foldableTypesQuery";

const Component::QueryTable Folder::queryStringsByName = {
    {foldableTypesQuery, {tree_sitter_kobu(), "\n(document_part) @dp\n(kobject) @ob\n(block) @b\n"}},
};

Folder::Folder(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Folder::getQueryStringByName() const { return queryStringsByName; }

std::vector<FoldingRange> Folder::foldingRanges(const TextDocumentIdentifier& identifier) {
  std::vector<FoldingRange> ranges;
  const KobuDocument* document = workspace.parsedDocument(identifier.uri);
  if (document == nullptr) return ranges;
  kobuQuery(foldableTypesQuery)
      .forEach(ts_tree_root_node(document->tree.get()), [&](TSNode node, const std::string&, TSNode) {
        const TSPoint start = ts_node_start_point(node);
        const TSPoint end = ts_node_end_point(node);
        FoldingRange range;
        range.start_line = start.row;
        range.start_character = start.column;
        range.end_line = end.row;
        range.end_character = end.column;
        range.kind = "region";
        ranges.push_back(std::move(range));
        return true;
      });
  return ranges;
}
