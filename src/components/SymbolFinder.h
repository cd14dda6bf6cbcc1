#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

// The symbol search of the whole workspace: every document part and every
// labelled structure of every loaded project, each document once however
// many projects hold it, matched against the query by name or by label
// (FuzzyMatcher), best matches first. Read from the documents' slabs, open
// or not.
class SymbolFinder : public Component {
 public:
  // An empty query lists every symbol; past this many, the best are kept.
  static constexpr size_t mostResults = 1000;

  explicit SymbolFinder(Workspace& workspace);

  std::vector<SymbolInformation> workspaceSymbols(const std::string& query);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
