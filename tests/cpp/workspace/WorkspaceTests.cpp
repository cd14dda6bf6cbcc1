/*
 * Tests how Workspace handles open and closed documents and file events. SetUp loads a folder of
 * eight one-section documents labelled l0 to l7 with no Kobfile. The first test follows which
 * closed documents keep syntax after parsedDocument reads them. The second shows a closed document
 * returning to its file and an unsaved buffer vanishing on close. The third moves files between
 * the fall-back project and a project whose Kobfile appears and disappears.
 */
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/utils.h"

namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 8; ++i) {
      // Each document is one Section with one meta field, so its tree has one top-level child and
      // one meta block.
      std::ofstream(folder / name(i)) << ".Section S" << i << "\n  label: l" << i << "\n\nText.\n";
    }
    workspace.loadWorkspace(utils::pathToUri(folder));
  }

  static std::string name(int i) { return "doc-" + std::to_string(i) + ".kob"; }
  std::string uri(int i) const { return utils::pathToUri(folder / name(i)); }
  bool hasSyntax(int i) const { return workspace.getDocumentByUri(uri(i))->document().hasSyntax(); }

  // The folder of a throwaway temporary file, where the eight documents are written.
  const fs::path folder = writeTempFile("", "unused").parent_path();
  Workspace workspace;
};

// A closed document keeps only what the index reads; its syntax comes back
// when a feature reads it, and stays for the last few read.
TEST_F(WorkspaceTest, ClosedDocumentsKeepTheSyntaxOfTheLastFewRead) {
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(hasSyntax(i)) << i;
  // Document 0 is open, so it keeps its syntax whatever happens to the closed ones.
  workspace.openDocument(uri(0));
  for (int i = 0; i < 6; ++i) {
    const KobuDocument* document = workspace.parsedDocument(uri(i));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(ts_node_child_count(ts_tree_root_node(document->tree.get())), 1u);
    EXPECT_EQ(document->metaBlocks.size(), 1u);
  }
  // Six reads were made: 0 is open, and of the closed documents 1 to 5 only the last four read
  // keep syntax, so 1 lost it; 6 was never read.
  EXPECT_TRUE(hasSyntax(0));
  EXPECT_FALSE(hasSyntax(1));
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(hasSyntax(i)) << i;
  EXPECT_FALSE(hasSyntax(6));
}

TEST_F(WorkspaceTest, AClosedDocumentFollowsItsFileAgain) {
  std::string edited = ".Section E\n  label: edited\n";
  // A change opens the document and gives it the edited text.
  workspace.documentDidChange(uri(1), edited);
  EXPECT_TRUE(workspace.getDocumentByUri(uri(1))->open);
  workspace.closeDocument(uri(1));
  const IndexedDocument* closed = workspace.getDocumentByUri(uri(1));
  ASSERT_NE(closed, nullptr);
  EXPECT_FALSE(closed->open);
  // After closing, the slab shows the file's label l1 again rather than the edited one.
  EXPECT_EQ(closed->slab().fields.at(0).value, "l1");

  // A new buffer never saved goes with its editor.
  const std::string unsaved = utils::pathToUri(folder / "unsaved.kob");
  workspace.openDocument(unsaved);
  std::string text = ".Section U\n  label: unsaved\n";
  workspace.documentDidChange(unsaved, text);
  ASSERT_NE(workspace.getDocumentByUri(unsaved), nullptr);
  workspace.closeDocument(unsaved);
  EXPECT_EQ(workspace.getDocumentByUri(unsaved), nullptr);
  // The project still holds just the eight files on disk.
  EXPECT_EQ(workspace.allProjects().front()->index().documents().size(), 8u);
}

// Which projects hold the document: its project folders, or the fall-back
// project when there is none, as file events come and go.
TEST_F(WorkspaceTest, FileEventsMoveDocumentsBetweenProjects) {
  // Lists the folder of each project holding the document, with an empty string for the fall-back
  // project, which has no folder.
  const auto holders = [&](const std::string& documentUri) {
    std::vector<std::string> found;
    const IndexedDocument* document = workspace.getDocumentByUri(documentUri);
    if (document == nullptr) return found;
    for (const auto& project : workspace.allProjects()) {
      if (project->index().contains(*document)) found.push_back(project->folder() ? project->folder()->string() : "");
    }
    return found;
  };
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "x.kob") << ".Section X\n  label: x\n";
  const std::string x = utils::pathToUri(folder / "sub" / "x.kob");
  const std::string kobfile = utils::pathToUri(folder / "sub" / "Kobfile");

  // sub has no Kobfile yet, so x belongs only to the fall-back project.
  EXPECT_TRUE(workspace.fileChanged(x));
  EXPECT_EQ(holders(x), std::vector<std::string>{""});
  std::ofstream(folder / "sub" / "Kobfile") << "";
  // Once sub/Kobfile exists, x moves to the sub project, while the top-level documents stay in the
  // fall-back project.
  EXPECT_TRUE(workspace.projectFileCreated(kobfile));
  EXPECT_EQ(holders(x), std::vector<std::string>{(folder / "sub").string()});
  EXPECT_EQ(holders(uri(0)), std::vector<std::string>{""});
  fs::remove(folder / "sub" / "Kobfile");
  // Deleting the Kobfile returns x to the fall-back project and leaves a single project.
  EXPECT_TRUE(workspace.projectFileDeleted(kobfile));
  EXPECT_EQ(holders(x), std::vector<std::string>{""});
  EXPECT_EQ(workspace.allProjects().size(), 1u);

  // Planned moves move nothing.
  const std::vector<Workspace::Move> moves =
      workspace.plannedMoves({{x, utils::pathToUri(folder / "y.kob")}, {uri(0), utils::pathToUri(folder / "a.txt")}});
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].to, folder / "y.kob");
  // The move to y.kob keeps its full path, while the move to a.txt has no to.
  EXPECT_FALSE(moves[1].to.has_value());
  EXPECT_NE(workspace.getDocumentByUri(x), nullptr);
  EXPECT_NE(workspace.getDocumentByUri(uri(0)), nullptr);

  fs::remove(folder / "sub" / "x.kob");
  // Deleting the file drops x, and the fall-back project is back to its eight documents.
  EXPECT_TRUE(workspace.fileDeleted(x));
  EXPECT_EQ(workspace.getDocumentByUri(x), nullptr);
  EXPECT_EQ(workspace.allProjects().front()->index().documents().size(), 8u);
}

}  // namespace
