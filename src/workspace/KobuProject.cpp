#include "workspace/KobuProject.h"

#include <utility>

KobuProject::KobuProject(std::optional<std::filesystem::path> folder, const DialectManager& dialect)
    : projectFolderPath(std::move(folder)), projectIndex(dialect) {}

// Purely lexical: a path on another root gives an empty relative path, and one outside starts with
// ".."; the folder itself gives "." and counts.
bool KobuProject::covers(const std::filesystem::path& path) const {
  if (!projectFolderPath) return false;
  const std::filesystem::path relative = path.lexically_relative(*projectFolderPath);
  return !relative.empty() && *relative.begin() != "..";
}
