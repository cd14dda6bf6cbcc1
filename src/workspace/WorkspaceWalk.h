#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What lies under a workspace root: the project folders (those holding a
// regular file named "Kobfile") and the documents (regular files whose name
// ends in ".kob"), links to files followed, links to folders and hidden
// folders (named with a leading ".") not entered. A folder that cannot be
// read, a link that loops, an entry that vanishes or a document's name on
// something other than a file (a pipe, a device) is skipped with a warning
// naming it; the rest of the walk goes on. Links that lead nowhere, such as
// editors' lock files, are passed over in silence.
class WorkspaceWalk {
 public:
  // Throws std::runtime_error naming the root when the root itself cannot be
  // read as a folder.
  // Without `descend`, only the root's own entries are looked at.
  explicit WorkspaceWalk(const std::filesystem::path& root, bool descend = true);

  // Each in path order.
  std::vector<std::filesystem::path> projectFolders;
  std::vector<std::filesystem::path> documents;
  std::vector<std::string> warnings;
};
