/*
 * Walks the folders under a root with a stack of folders still to read, looking at each entry's
 * own status before the status of what it leads to, and fills the walk's three lists; only an
 * unreadable root throws.
 */
#include "workspace/WorkspaceWalk.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isHidden(const fs::path& path) { return path.filename().string().starts_with('.'); }

}  // namespace

WorkspaceWalk::WorkspaceWalk(const fs::path& root, bool descend) {
  const auto skip = [&](const fs::path& path, const std::error_code& error) {
    warnings.push_back("skipped " + path.string() + ": " + error.message());
  };
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    // The error_code form reports an unreadable folder without throwing, so only the root turns
    // that into an exception.
    fs::directory_iterator entries(folder, error);
    if (error) {
      if (folder == root)
        throw std::runtime_error("cannot read the workspace folder " + root.string() + ": " + error.message());
      skip(folder, error);
      continue;
    }
    // A failed step ends this folder's entries; the warning for it is added after the loop.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      if (error) break;
      const fs::directory_entry& entry = *entries;
      std::error_code entryError;
      // Judged by the link itself, a link to a folder is not a directory, so it is never pushed.
      const fs::file_status own = entry.symlink_status(entryError);
      if (entryError) {
        skip(entry.path(), entryError);
        continue;
      }
      if (fs::is_directory(own)) {
        if (descend && !isHidden(entry.path())) folders.push_back(entry.path());
        continue;
      }
      const fs::file_status target = entry.status(entryError);
      // A link that leads nowhere holds no document; anything else that
      // cannot be looked at is worth a word.
      if (entryError && !(fs::is_symlink(own) && entryError == std::errc::no_such_file_or_directory)) {
        skip(entry.path(), entryError);
        continue;
      }
      const bool named = entry.path().extension() == ".kob";
      if (!fs::is_regular_file(target)) {
        if (named && fs::exists(target))
          warnings.push_back("skipped " + entry.path().string() + ": not a regular file");
        continue;
      }
      if (entry.path().filename() == "Kobfile") projectFolders.push_back(folder);
      if (named) documents.push_back(entry.path());
    }
    if (error) skip(folder, error);
  }
  // The stack visits the last folder found first, so sorting restores path order.
  std::sort(projectFolders.begin(), projectFolders.end());
  std::sort(documents.begin(), documents.end());
}
