/*
 * KobuProject::covers accepts a path only when it lies under the project folder by whole path
 * components. So /work/bookshelf is not under /work/book, and relative paths are never covered. A
 * project built with no folder covers none of the paths.
 */
#include "workspace/KobuProject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

TEST(KobuProjectTest, CoversThePathsUnderItsFolder) {
  const DialectManager dialect;
  const KobuProject project(std::filesystem::path("/work/book"), dialect);
  const KobuProject fallBack(std::nullopt, dialect);
  const struct {
    const char* path;
    bool covered;
  } cases[] = {
      {"/work/book/a.kob", true}, {"/work/book/part/deep/b.kob", true}, {"/work/bookshelf/c.kob", false},
      {"/work/d.kob", false},     {"/elsewhere/book/e.kob", false},     {"book/a.kob", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(project.covers(c.path), c.covered);
    EXPECT_FALSE(fallBack.covers(c.path));
  }
}

}  // namespace
