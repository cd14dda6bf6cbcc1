/*
 * Checks that DocumentFile reads a regular file's bytes unchanged, by its own path or through a
 * symbolic link, and refuses or reports everything else. Each case builds a DocumentFile from a
 * path, calls read, and then inspects text, problem and refused. A refusal by kind (pipe, device,
 * folder, oversize) sets refused with a fixed reason. A failed open leaves refused false and
 * carries the system's error message. Both kinds of problem are prefixed with the path and a
 * colon, and text stays empty.
 */
#include "document/DocumentFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(DocumentFileTest, ReadsARegularFileByteForByteThroughLinks) {
  const std::string bytes = ".Section A\r\n\r\nT\xC3\xA9xt \x80 end\r\n%c\r\n";
  const fs::path path = writeTempFile(bytes);
  // The link sits beside the file, so the loop reads the same bytes under both names and checks
  // that neither path changes a byte.
  fs::create_symlink(path, path.parent_path() / "link.kob");
  for (const fs::path& read : {path, path.parent_path() / "link.kob"}) {
    SCOPED_TRACE(read);
    const DocumentFile file(read);
    EXPECT_TRUE(file.read());
    EXPECT_EQ(file.text, bytes);
    EXPECT_EQ(file.problem, "");
  }
}

// What is not a document is refused without waiting on it or reading it
// whole; what cannot be opened is reported, naming the path.
TEST(DocumentFileTest, RefusesWhatIsNoDocumentAndNamesWhatCannotBeRead) {
  // Only the folder of a temporary file is wanted; the pipe, folder, sparse file and links below
  // are all created beside it.
  const fs::path folder = writeTempFile("", "unused").parent_path();
  // ASSERT rather than EXPECT: without the pipe, the pipe cases would be checking a missing file
  // instead.
  ASSERT_EQ(::mkfifo((folder / "pipe.kob").c_str(), 0600), 0);
  fs::create_directory(folder / "folder.kob");
  // Sparse: as large as it says, without the disk space.
  const fs::path huge = folder / "huge.kob";
  std::ofstream(huge).close();
  // sizeLimit + 1 is the smallest size over the limit, so the size check is tested exactly at its
  // boundary.
  fs::resize_file(huge, DocumentFile::sizeLimit + 1);
  // The two links point at each other, so resolving either fails with a link-loop error, which is
  // reported as an open failure rather than a refusal.
  fs::create_symlink(folder / "loop-b.kob", folder / "loop-a.kob");
  fs::create_symlink(folder / "loop-a.kob", folder / "loop-b.kob");
  // A character device never reaches an end, so reading it whole would not stop; the type of the
  // link's target must be checked before reading.
  fs::create_symlink("/dev/zero", folder / "zero.kob");
  fs::create_symlink(folder / "pipe.kob", folder / "to-pipe.kob");
  const struct {
    fs::path path;
    bool refused;
    std::string reason;
  } cases[] = {
      {folder / "pipe.kob", true, "not a regular file"},
      {folder / "zero.kob", true, "not a regular file"},
      {folder / "to-pipe.kob", true, "not a regular file"},
      {folder / "folder.kob", true, "a folder, not a document"},
      {huge, true, "larger than 64 MiB"},
      {folder / "missing.kob", false, "No such file or directory"},
      {folder / "loop-a.kob", false, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const DocumentFile file(c.path);
    EXPECT_FALSE(file.read());
    EXPECT_EQ(file.refused, c.refused);
    EXPECT_EQ(file.problem, c.path.string() + ": " + c.reason);
    EXPECT_EQ(file.text, "");
  }
}

}  // namespace
