#pragma once

#include <string>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

class IndexedDocument;

// Completion on four trigger characters: "." offers an include statement with
// the project's files, ":" after a short inner environment type the values
// that type may refer to, and "#" and "@" the values of the two shorthands,
// read from the project index.
class Completer : public Component {
 public:
  explicit Completer(Workspace& workspace);

  std::vector<CompletionItem> complete(const CompletionParams& params);
  void completeInclude(std::vector<CompletionItem>& items, const CompletionParams& params);
  void completeInnerEnvs(std::vector<CompletionItem>& items, const CompletionParams& params);
  void completeShorthand(std::vector<CompletionItem>& items, const CompletionParams& params);
  void searchProjectForReferencables(std::vector<CompletionItem>& items, const IndexedDocument* document,
                                     const std::string& typeName);

  const QueryTable& getQueryStringByName() const override;

  static const std::string includeCollisionQuery;
  static const std::string shortInnerEnvironmentQuery;
  static const QueryTable queryStringsByName;
};
