#pragma once

#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

// Quick fixes of the checks' findings: a broken reference replaced by one of
// the nearest declared values (by edit distance, best first, at most five),
// an unknown type word by the nearest declared one, the missing file of an
// include created, a missing required field inserted into the meta block
// with the block's indentation (or a meta block made for it), its value an
// empty string for the writer to fill in: a key without a value is no field.
class Fixer : public Component {
 public:
  explicit Fixer(Workspace& workspace);

  // The fixes of those of the document's findings that touch the range.
  std::vector<CodeAction> fix(const TextDocumentIdentifier& identifier, const Range& range,
                              const std::vector<Diagnostic>& findings);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
