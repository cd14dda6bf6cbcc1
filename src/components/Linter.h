#pragma once

#include <string>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

class KobuDocument;

// Diagnostics of one document's syntax: one error per region the parser could
// not parse and one per token it had to assume missing, after the first byte
// that is not UTF-8; or, for a text whose lines end with CR alone or that is
// binary data, that one error.
class Linter : public Component {
 public:
  explicit Linter(Workspace& workspace);

  std::vector<Diagnostic> diagnose(const TextDocumentIdentifier& identifier);
  // One error per region the parser could not parse, then one per token it
  // had to assume missing.
  void diagnoseSyntax(const KobuDocument* document, std::vector<Diagnostic>& diagnostics) const;
  // Whether the document is binary data, which is then its only diagnostic.
  bool diagnoseEncoding(const KobuDocument* document, std::vector<Diagnostic>& diagnostics) const;

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
