#pragma once

#include <string>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

// Folding ranges of one document: every document part, kobject and block,
// with byte columns straight from the syntax tree.
class Folder : public Component {
 public:
  explicit Folder(Workspace& workspace);

  std::vector<FoldingRange> foldingRanges(const TextDocumentIdentifier& identifier);

  const QueryTable& getQueryStringByName() const override;

  static const std::string foldableTypesQuery;
  static const QueryTable queryStringsByName;
};
