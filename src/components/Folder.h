#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "base/Protocol.h"
#include "components/Component.h"

class KobuDocument;

// Folding ranges of one document: every document part, kobject and block,
// with byte columns straight from the syntax tree. An open document's ranges
// are kept from request to request, and after an edit taken again only in
// the nodes it reached.
class Folder : public Component {
 public:
  explicit Folder(Workspace& workspace);

  std::vector<FoldingRange> foldingRanges(const TextDocumentIdentifier& identifier);

  const QueryTable& getQueryStringByName() const override;

  static const std::string foldableTypesQuery;
  static const QueryTable queryStringsByName;

 private:
  struct Kept {
    uint64_t version = 0;
    std::vector<FoldingRange> ranges;
  };

  // The ranges of the node and everything under it, appended.
  void collect(TSNode node, std::vector<FoldingRange>& ranges) const;

  // By document key.
  std::unordered_map<std::string, Kept> kept;
};
