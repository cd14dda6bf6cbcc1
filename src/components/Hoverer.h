#pragma once

#include <string>

#include "base/Protocol.h"
#include "components/Component.h"

// Hover: the dialect's description of the type word under the cursor, for
// document parts, kobjects and environments.
class Hoverer : public Component {
 public:
  explicit Hoverer(Workspace& workspace);

  std::string hover(const TextDocumentPositionParams& params);

  const QueryTable& getQueryStringByName() const override;

  static const std::string hoverableNodesQuery;
  static const QueryTable queryStringsByName;
};
