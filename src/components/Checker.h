#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "base/Protocol.h"
#include "components/CheckLevels.h"
#include "components/Component.h"

class IndexedDocument;
class KobuDocument;
class ProjectIndex;

// Checks a document against its dialect and its project: types the dialect
// does not declare, meta fields it does not declare or requires, references
// to values no document declares, includes of missing files or in a cycle,
// and values declared twice. Each finding carries the code of its check.
// Whatever crosses documents is read from the project index.
//
// A line silences checks with a comment on it or on the line above:
// "% kobu: ignore" for every check, "% kobu: ignore broken-reference,
// unknown-field" for those named ("#" instead of "%" in a meta block).
class Checker : public Component {
 public:
  explicit Checker(Workspace& workspace);

  // Every finding on the document at the level its project sets, less those
  // turned off or silenced, in document order.
  std::vector<Diagnostic> check(const TextDocumentIdentifier& identifier);
  // The URI of the Kobfile of the document's project and what is wrong in its
  // "checks"; an empty URI outside a project folder.
  std::pair<std::string, std::vector<Diagnostic>> settingFaults(const TextDocumentIdentifier& identifier);

  // Each check alone, appending its findings at the check's own level.
  void checkTypesAndFields(const IndexedDocument& indexed, const KobuDocument& document,
                           std::vector<Diagnostic>& findings) const;
  // The same for the syntax under one node of the document.
  void checkTypesAndFields(const IndexedDocument& indexed, const KobuDocument& document, TSNode under,
                           std::vector<Diagnostic>& findings) const;
  void checkReferences(const IndexedDocument& indexed, const ProjectIndex& index,
                       std::vector<Diagnostic>& findings) const;
  void checkIncludes(const IndexedDocument& indexed, std::vector<Diagnostic>& findings) const;
  void checkDuplicates(const IndexedDocument& indexed, const ProjectIndex& index,
                       std::vector<Diagnostic>& findings) const;

  // Whether a comment on the line or on the line above silences the check.
  static bool silenced(const KobuDocument& document, uint32_t line, const std::string& code);

  const QueryTable& getQueryStringByName() const override;

  static const std::string typeNodesQuery;
  static const QueryTable queryStringsByName;

 private:
  // The levels of the project in the folder, read again when its Kobfile changes.
  const CheckLevels& levelsOf(const std::filesystem::path& projectFolder);

  // The findings of checkTypesAndFields on an open document, which read only
  // the document and the dialect: kept from request to request, and after an
  // edit taken again only under the nodes it reached.
  const std::vector<Diagnostic>* keptTypeFindings(const IndexedDocument& indexed, const KobuDocument& document);

  struct Kept {
    uint64_t version = 0;
    uint64_t dialect = 0;
    std::vector<Diagnostic> findings;
  };
  // By document key.
  std::unordered_map<std::string, Kept> kept;

  struct CachedLevels {
    std::filesystem::file_time_type written;
    CheckLevels levels;
  };
  std::unordered_map<std::string, CachedLevels> levelsByFolder;
};
