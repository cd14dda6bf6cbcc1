#include "workspace/WorkspaceWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> found;
  for (const fs::path& path : paths) found.push_back(path.lexically_relative(root).string());
  return found;
}

void write(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << ".Section A\n";
}

TEST(WorkspaceWalkTest, FindsProjectFoldersAndDocumentsOutsideHiddenFolders) {
  const fs::path root = writeTempFile("", "unused").parent_path();
  const fs::path outside = writeTempFile(".Section O\n", "out.kob").parent_path();
  for (const char* file : {"Kobfile", "a.kob", ".dot.kob", "sub/b.kob", "sub/nested/Kobfile", "sub/nested/c.kob",
                           ".hidden/h.kob", ".hidden/Kobfile", "notes.txt", "upper.KOB", "old.kob.bak", "target.txt"}) {
    write(root / file);
  }
  fs::create_directories(root / "folder.kob");
  write(root / "folder.kob" / "inner.kob");
  fs::create_directories(root / "Kobfile-folder" / "Kobfile");
  fs::create_symlink(root / "target.txt", root / "link.kob");
  fs::create_directory_symlink(outside, root / "linked");
  fs::create_symlink(root / "nowhere", root / ".#lock.kob");

  const WorkspaceWalk walk(root);
  EXPECT_EQ(relative(walk.projectFolders, root), (std::vector<std::string>{".", "sub/nested"}));
  EXPECT_EQ(relative(walk.documents, root), (std::vector<std::string>{".dot.kob", "a.kob", "folder.kob/inner.kob",
                                                                      "link.kob", "sub/b.kob", "sub/nested/c.kob"}));
  EXPECT_EQ(walk.warnings, std::vector<std::string>{});
}

// A path longer than the system takes names a folder that not even the
// superuser can open, as a folder without read permission is for others.
fs::path unreadableFolder(const fs::path& under) {
  const fs::path start = fs::current_path();
  fs::create_directories(under);
  fs::current_path(under);
  const std::string name(200, 'd');
  fs::path deep = under;
  while (deep.string().size() < 5000) {
    fs::create_directory(name);
    fs::current_path(name);
    deep /= name;
  }
  std::ofstream("lost.kob") << ".Section L\n";
  fs::current_path(start);
  return deep;
}

// Empties a tree whose paths are too long to name, from inside, one folder
// at a time.
void emptyHere() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  for (const std::string& name : names) {
    if (fs::is_directory(fs::symlink_status(name))) {
      fs::current_path(name);
      emptyHere();
      fs::current_path("..");
    }
    fs::remove(name);
  }
}

void removeDeep(const fs::path& folder) {
  const fs::path start = fs::current_path();
  fs::current_path(folder);
  emptyHere();
  fs::current_path(start);
  fs::remove(folder);
}

TEST(WorkspaceWalkTest, SkipsWhatCannotBeReadWithAWarningNamingIt) {
  const fs::path root = writeTempFile("", "unused").parent_path();
  write(root / "good.kob");
  write(root / "sub" / "also.kob");
  fs::create_symlink(root / "loop-b.kob", root / "loop-a.kob");
  fs::create_symlink(root / "loop-a.kob", root / "loop-b.kob");
  ASSERT_EQ(::mkfifo((root / "pipe.kob").c_str(), 0600), 0);
  const fs::path deep = unreadableFolder(root / "deep");

  const WorkspaceWalk walk(root);
  removeDeep(root / "deep");
  EXPECT_EQ(relative(walk.documents, root), (std::vector<std::string>{"good.kob", "sub/also.kob"}));
  std::vector<std::string> expected{
      "skipped " + (root / "loop-a.kob").string() + ": Too many levels of symbolic links",
      "skipped " + (root / "loop-b.kob").string() + ": Too many levels of symbolic links",
      "skipped " + (root / "pipe.kob").string() + ": not a regular file",
  };
  std::vector<std::string> warnings = walk.warnings;
  std::sort(warnings.begin(), warnings.end());
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_TRUE(warnings[0].starts_with("skipped " + (root / "deep" / "d").string())) << warnings[0];
  EXPECT_TRUE(warnings[0].ends_with(": File name too long")) << warnings[0];
  warnings.erase(warnings.begin());
  EXPECT_EQ(warnings, expected);
}

TEST(WorkspaceWalkTest, ARootThatIsNoFolderStopsTheWalk) {
  const fs::path file = writeTempFile(".Section A\n");
  for (const fs::path& root : {file.parent_path() / "missing", file}) {
    SCOPED_TRACE(root);
    try {
      WorkspaceWalk{root};
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("cannot read the workspace folder " + root.string() + ": "))
          << error.what();
    }
  }
}

}  // namespace
