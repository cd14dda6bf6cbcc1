#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestFiles.h"
#include "base/utils.h"

namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 8; ++i) {
      std::ofstream(folder / name(i)) << ".Section S" << i << "\n  label: l" << i << "\n\nText.\n";
    }
    workspace.loadWorkspace(utils::pathToUri(folder));
  }

  static std::string name(int i) { return "doc-" + std::to_string(i) + ".kob"; }
  std::string uri(int i) const { return utils::pathToUri(folder / name(i)); }
  bool hasSyntax(int i) const { return workspace.getDocumentByUri(uri(i))->document().hasSyntax(); }

  const fs::path folder = writeTempFile("", "unused").parent_path();
  Workspace workspace;
};

// A closed document keeps only what the index reads; its syntax comes back
// when a feature reads it, and stays for the last few read.
TEST_F(WorkspaceTest, ClosedDocumentsKeepTheSyntaxOfTheLastFewRead) {
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(hasSyntax(i)) << i;
  workspace.openDocument(uri(0));
  for (int i = 0; i < 6; ++i) {
    const KobuDocument* document = workspace.parsedDocument(uri(i));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(ts_node_child_count(ts_tree_root_node(document->tree.get())), 1u);
    EXPECT_EQ(document->metaBlocks.size(), 1u);
  }
  EXPECT_TRUE(hasSyntax(0));
  EXPECT_FALSE(hasSyntax(1));
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(hasSyntax(i)) << i;
  EXPECT_FALSE(hasSyntax(6));
}

TEST_F(WorkspaceTest, AClosedDocumentFollowsItsFileAgain) {
  std::string edited = ".Section E\n  label: edited\n";
  workspace.documentDidChange(uri(1), edited);
  EXPECT_TRUE(workspace.getDocumentByUri(uri(1))->open);
  workspace.closeDocument(uri(1));
  const IndexedDocument* closed = workspace.getDocumentByUri(uri(1));
  ASSERT_NE(closed, nullptr);
  EXPECT_FALSE(closed->open);
  EXPECT_EQ(closed->slab().fields.at(0).value, "l1");

  // A new buffer never saved goes with its editor.
  const std::string unsaved = utils::pathToUri(folder / "unsaved.kob");
  workspace.openDocument(unsaved);
  std::string text = ".Section U\n  label: unsaved\n";
  workspace.documentDidChange(unsaved, text);
  ASSERT_NE(workspace.getDocumentByUri(unsaved), nullptr);
  workspace.closeDocument(unsaved);
  EXPECT_EQ(workspace.getDocumentByUri(unsaved), nullptr);
  EXPECT_EQ(workspace.allProjects().front()->index().documents().size(), 8u);
}

}  // namespace
