#pragma once

#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

// Code lenses: above each labelled structure of a document, how many places
// of its project refer to its label, and those places. Read from the slab
// and the project index.
class CodeLenser : public Component {
 public:
  explicit CodeLenser(Workspace& workspace);

  std::vector<CodeLens> codeLenses(const TextDocumentIdentifier& identifier);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
