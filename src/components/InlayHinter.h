#pragma once

#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

// Inlay hints: after each reference in the range, the title of the structure
// it points at, or its type and label when it has no title. A reference to
// nothing, or to a value no structure owns, gets no hint.
class InlayHinter : public Component {
 public:
  explicit InlayHinter(Workspace& workspace);

  std::vector<InlayHint> inlayHints(const TextDocumentIdentifier& identifier, const Range& range);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
