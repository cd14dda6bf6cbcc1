#pragma once

#include <filesystem>
#include <optional>

#include "dialect/DialectManager.h"
#include "index/IndexedDocument.h"
#include "index/ProjectIndex.h"

// The documents that belong together: every Kobu document under a project
// folder (one holding a "Kobfile"), nested project folders included, or, for
// a fall-back project, those that no project folder claims. The workspace
// owns the documents; a project holds them in its index.
class KobuProject {
 public:
  // No folder makes a fall-back project. The dialect outlives the project.
  KobuProject(std::optional<std::filesystem::path> folder, const DialectManager& dialect);

  KobuProject(const KobuProject&) = delete;
  KobuProject& operator=(const KobuProject&) = delete;

  const std::optional<std::filesystem::path>& folder() const { return projectFolderPath; }
  // Whether the path lies under the project folder; false for a fall-back project.
  bool covers(const std::filesystem::path& path) const;

  ProjectIndex& index() { return projectIndex; }
  const ProjectIndex& index() const { return projectIndex; }

 private:
  std::optional<std::filesystem::path> projectFolderPath;
  ProjectIndex projectIndex;
};
