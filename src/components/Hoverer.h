#pragma once

#include <cstddef>
#include <string>

#include "base/Protocol.h"
#include "components/Component.h"
#include "index/Declaration.h"

class IndexedDocument;

// Hover: the dialect's description of the type word under the cursor, for
// document parts, kobjects and environments; on a reference (an inner
// environment's body, a label after "#" or "@", a field value), the
// description of what it refers through and the target: its type and title,
// its label, file and line, and the first lines of its text.
class Hoverer : public Component {
 public:
  // How many lines of a target's text a hover shows.
  static constexpr size_t excerptLines = 4;

  explicit Hoverer(Workspace& workspace);

  std::string hover(const TextDocumentPositionParams& params);

  const QueryTable& getQueryStringByName() const override;

  static const std::string hoverableNodesQuery;
  static const QueryTable queryStringsByName;

 private:
  std::string referenceHover(const IndexedDocument& document, const Position& position) const;
  std::string describe(const Declaration& target) const;
};
