/*
 * Gives each include in a document's slab a link from the include's range to its target's URI,
 * when the workspace has loaded that target or it is a regular file on disk.
 */
#include "components/Linker.h"

#include <filesystem>
#include <system_error>

#include "base/utils.h"
#include "index/IndexedDocument.h"
#include "workspace/Workspace.h"

// Everything is read from the slab: the component compiles no queries.
const Component::QueryTable Linker::queryStringsByName = {};

Linker::Linker(Workspace& workspace) : Component(workspace) { prepareQueries(); }

const Component::QueryTable& Linker::getQueryStringByName() const { return queryStringsByName; }

std::vector<DocumentLink> Linker::documentLinks(const TextDocumentIdentifier& identifier) {
  std::vector<DocumentLink> links;
  const IndexedDocument* document = workspace.getDocumentByUri(identifier.uri);
  if (document == nullptr) return links;
  for (const IncludeSite& include : document->slab().includes) {
    std::error_code error;
    // The error_code form does not throw; a path the file system cannot read is treated as not on
    // disk, so it gets no link.
    if (workspace.getDocument(include.target) == nullptr &&
        !std::filesystem::is_regular_file(std::filesystem::path(include.target), error)) {
      continue;
    }
    links.push_back(DocumentLink{include.range, utils::pathToUri(include.target)});
  }
  return links;
}
