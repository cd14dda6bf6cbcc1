#pragma once

#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

// The outline of a document: its document parts, its kobjects and its other
// labelled structures, nested as the document nests them. Each is named by
// its type and title (or label), with its label as detail, the whole
// structure as range and its heading as selection range. Read from the
// document's slab.
class Outliner : public Component {
 public:
  explicit Outliner(Workspace& workspace);

  std::vector<DocumentSymbol> documentSymbols(const TextDocumentIdentifier& identifier);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
