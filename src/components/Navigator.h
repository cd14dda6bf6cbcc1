#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"
#include "dialect/Reference.h"

class KobuDocument;
class MetaContext;

// Go to definition, find references and rename of referencable values, and
// the rewriting of include statements when documents move.
//
// Definitions start from an include's file name, a short inner environment
// body, an "@" or "#" label, or a meta-block field value; references and
// rename start from a meta-block field value only.
class Navigator : public Component {
 public:
  // A field of a meta block: its context, key node and value node.
  struct MetaField {
    MetaContext* context;
    TSNode key;
    TSNode value;
  };

  explicit Navigator(Workspace& workspace);

  Location goToDefinition(const DefinitionParams& params);
  Location navigateToFile(const DefinitionParams& params, const std::string& fileName);
  Location resolveShortInnerEnvironmentReference(const DefinitionParams& params, TSNode node);
  Location resolveShorthandReference(const std::string& sign, const DefinitionParams& params, TSNode label);
  Location resolveMetaBlockReference(const DefinitionParams& params);
  Location findReference(const DefinitionParams& params, const std::vector<Reference>& references,
                         const std::string& value);
  std::optional<MetaField> extractMetaFieldKeyValue(const TextDocumentIdentifier& identifier, const Position& position);

  std::vector<Location> references(const ReferenceParams& params);
  std::vector<Location> findMetaBlockReferences(const ReferenceParams& params);
  void searchProjectForReferences(std::vector<Location>& locations, const KobuDocument* document,
                                  const Reference& target, const std::string& value);
  WorkspaceEdit rename(const RenameParams& params);
  // Edits that point every include of a moved document's project at its new
  // path. The documents have already moved to their new paths in memory.
  WorkspaceEdit refactorDocumentReferences(const std::vector<std::pair<std::string, std::string>>& renamedPaths);

  const QueryTable& getQueryStringByName() const override;

  static const std::string metaFieldQuery;
  static const std::string goToDefinitionQuery;
  static const std::string findReferencesQuery;
  static const std::string filenameQuery;
  static const QueryTable queryStringsByName;
};
