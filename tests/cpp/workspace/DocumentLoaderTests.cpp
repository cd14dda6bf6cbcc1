/*
 * Checks that DocumentLoader::load gives the same results whatever its thread count. Sixty
 * generated documents, a path that does not exist and a folder named like a document are loaded on
 * one thread, then on two, four and eight threads. Each result holds either a document or a null,
 * together with a problem string. contribution renders every site of a loaded document's slab as
 * text, so two loads compare as strings.
 */
#include "workspace/DocumentLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GeneratedText.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::string rangeText(const Range& range) {
  return std::to_string(range.start.line) + ":" + std::to_string(range.start.character) + "-" +
         std::to_string(range.end.line) + ":" + std::to_string(range.end.character);
}

// Everything a document contributes, as text.
std::string contribution(const IndexedDocument& document) {
  std::string text = document.uri() + "\n";
  const DocumentSlab& slab = document.slab();
  for (const StructureSite& site : slab.structures) {
    text += site.nodeType + " " + site.typeWord + " " + site.title + " " + rangeText(site.range) + "\n";
  }
  for (const MetaBlockSite& site : slab.metaBlocks) {
    text += site.parentType + " " + site.structureName + " " + std::to_string(site.firstRow) + "\n";
  }
  for (const FieldSite& site : slab.fields)
    text += site.key + "=" + site.value + " " + rangeText(site.valueRange) + "\n";
  for (const InlineSite& site : slab.inlines)
    text += site.typeName + "=" + site.value + " " + rangeText(site.valueRange) + "\n";
  for (const IncludeSite& site : slab.includes) text += site.fileName + " " + site.target + "\n";
  return text;
}

// Loading on many threads gives what loading one document after another
// gives, in the order of the paths, files that cannot be read included.
TEST(DocumentLoaderTest, ManyThreadsLoadWhatOneLoads) {
  // Only the parent folder of this throwaway temporary file is used, as a scratch folder for the
  // documents.
  const fs::path folder = writeTempFile("", "unused").parent_path();
  GeneratedText generated(3);
  std::vector<fs::path> paths;
  for (int i = 0; i < 60; ++i) {
    paths.push_back(folder / ("doc-" + std::to_string(i) + ".kob"));
    // The generated text may include these two names, a sibling and a path outside the folder, so
    // the slabs can hold include sites.
    std::ofstream(paths.back(), std::ios::binary) << generated.document({"doc-1.kob", "../x.kob"});
  }
  // Inserted at index 7, so an unreadable path sits among readable ones and every later document
  // shifts by one; alone[7] is checked below.
  paths.insert(paths.begin() + 7, folder / "missing.kob");
  // A directory with a document's extension, appended last, gives the second kind of problem.
  fs::create_directory(folder / "folder.kob");
  paths.push_back(folder / "folder.kob");

  // The single-thread load is the reference that each threaded load must match entry by entry.
  const std::vector<DocumentLoader::Loaded> alone = DocumentLoader::load(paths, 1);
  for (const unsigned threads : {2u, 4u, 8u}) {
    SCOPED_TRACE(threads);
    const std::vector<DocumentLoader::Loaded> together = DocumentLoader::load(paths, threads);
    ASSERT_EQ(together.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      // ASSERT stops the loop before any dereference when only one of the two loads produced a
      // document.
      ASSERT_EQ(together[i].document == nullptr, alone[i].document == nullptr);
      EXPECT_EQ(together[i].problem, alone[i].problem);
      if (!together[i].document) continue;
      EXPECT_EQ(together[i].document->path(), paths[i]);
      // A freshly loaded document reports no syntax; only what the slab holds is compared.
      EXPECT_FALSE(together[i].document->document().hasSyntax());
      EXPECT_EQ(contribution(*together[i].document), contribution(*alone[i].document));
    }
  }
  // The problem is the path followed by the system's text for a missing file.
  EXPECT_EQ(alone[7].problem, (folder / "missing.kob").string() + ": No such file or directory");
  EXPECT_EQ(alone.back().problem, (folder / "folder.kob").string() + ": a folder, not a document");
}

}  // namespace
