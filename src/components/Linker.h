#pragma once

#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

// The links of a document: each include's file name opens the file it names,
// the path resolved against the including document's folder as written
// (links not followed), as the workspace knows the document. An include of a
// file that is neither loaded nor on disk gives no link.
class Linker : public Component {
 public:
  explicit Linker(Workspace& workspace);

  std::vector<DocumentLink> documentLinks(const TextDocumentIdentifier& identifier);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
