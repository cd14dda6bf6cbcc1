#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"
#include "dialect/Reference.h"
#include "document/Parser.h"
#include "index/Declaration.h"
#include "index/Use.h"

class IndexedDocument;
struct FieldSite;

// Go to definition, find references and rename of referencable values, and
// the rewriting of include statements when documents move, all answered from
// the documents' slabs and the project index.
//
// Definitions, references and rename start from an include's file name (a
// definition only), a short inner environment body, an "@" or "#" label, or
// a meta-block field: from a declaration as from a use.
class Navigator : public Component {
 public:
  explicit Navigator(Workspace& workspace);

  Location goToDefinition(const DefinitionParams& params);
  std::vector<Location> references(const ReferenceParams& params);
  // Every place of the value: the declaration, then the uses. A new name is
  // refused (RequestRefused) when another structure of the project declares
  // it, or when any document would read differently with it than with the
  // old name; a position that names no value gets an empty edit.
  WorkspaceEdit rename(const RenameParams& params);
  // The range of the value under the cursor that rename would change;
  // RequestRefused saying why when there is none.
  Range prepareRename(const TextDocumentPositionParams& params);
  // Edits that point every include of a moved document at its new path, in
  // whatever project the including document lies. The documents have already
  // moved to their new paths; an include names a path as written, resolved
  // against the folder of the including document where it is now.
  WorkspaceEdit refactorDocumentReferences(const std::vector<std::pair<std::string, std::string>>& renamedPaths);
  // The include edits that moving the documents as renameFiles would move
  // them calls for, computed before anything moves: every include of a moved
  // document, written from where its includer will be, and every relative
  // include of a moved document that names a document staying where it is.
  // Edits that would change nothing are left out.
  WorkspaceEdit plannedIncludeEdits(const std::vector<std::pair<std::string, std::string>>& renames);

  const QueryTable& getQueryStringByName() const override;

  static const QueryTable queryStringsByName;

 private:
  Location navigateToFile(const IndexedDocument& document, const std::string& fileName) const;
  // The declaration of the value in the document's project, through the
  // references of the name it is written under.
  Location findReference(const IndexedDocument& document, const std::string& typeName, const std::string& value) const;
  // The field at the position when the position lies in a meta block.
  const FieldSite* fieldAt(const IndexedDocument& document, const Position& position) const;

  // A referencable value a cursor is on: the meta keys it is declared under
  // (the declaration's, or, for a use that resolves to none, every key its
  // name may refer to), the place it is written at, and its declaration when
  // there is one.
  struct Target {
    std::vector<std::string> metaKeys;
    std::string value;
    Range range{{0, 0}, {0, 0}};
    std::optional<Declaration> declaration;
  };
  std::optional<Target> targetAt(const IndexedDocument& document, const Position& position) const;
  // Each place of the target: its declaration, then every use, each once.
  std::vector<Use> placesOf(const IndexedDocument& document, const Target& target, bool includeDeclaration) const;
  // Throws RequestRefused when a document would not read the new name at each
  // of its places, or would read anything else differently.
  void checkRenamedText(const IndexedDocument& document, const std::vector<Use>& places,
                        const std::string& newName);

  Parser parser;
};
