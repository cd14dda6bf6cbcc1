#pragma once

#include <string>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

class KobuDocument;

// Says, for the syntax errors that trip new writers, what is wrong and how to
// fix it, at the line where the writer must act: a file that does not begin
// with a document part or an include, indentation that is not a multiple of
// two spaces, a line that starts with an inline environment, a document part
// after a single blank line, a kobject or outer environment whose body
// follows its header without a blank line, and an inline environment
// without a body. Every other syntax error stays as the parser reports it.
class SyntaxExplainer : public Component {
 public:
  explicit SyntaxExplainer(Workspace& workspace);

  // The document's syntax diagnostics, each explained where one of the
  // mistakes above explains it; one diagnostic per line at most.
  std::vector<Diagnostic> explain(const TextDocumentIdentifier& identifier, std::vector<Diagnostic> syntax);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;
};
