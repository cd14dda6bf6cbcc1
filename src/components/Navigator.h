#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"
#include "dialect/Reference.h"

class IndexedDocument;
struct FieldSite;

// Go to definition, find references and rename of referencable values, and
// the rewriting of include statements when documents move, all answered from
// the documents' slabs and the project index.
//
// Definitions start from an include's file name, a short inner environment
// body, an "@" or "#" label, or a meta-block field value; references and
// rename start from a meta-block field value only.
class Navigator : public Component {
 public:
  explicit Navigator(Workspace& workspace);

  Location goToDefinition(const DefinitionParams& params);
  std::vector<Location> references(const ReferenceParams& params);
  WorkspaceEdit rename(const RenameParams& params);
  // Edits that point every include of a moved document at its new path, in
  // whatever project the including document lies. The documents have already
  // moved to their new paths; an include names a path as written, resolved
  // against the folder of the including document where it is now.
  WorkspaceEdit refactorDocumentReferences(const std::vector<std::pair<std::string, std::string>>& renamedPaths);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;

 private:
  Location navigateToFile(const IndexedDocument& document, const std::string& fileName) const;
  // The declaration of the value in the document's project, through the
  // references of the name it is written under.
  Location findReference(const IndexedDocument& document, const std::string& typeName, const std::string& value) const;
  // The field at the position when the position lies in a meta block.
  const FieldSite* fieldAt(const IndexedDocument& document, const Position& position) const;
};
