#include "workspace/KobuProject.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "workspace/Kobfile.h"

namespace {

namespace fs = std::filesystem;

const DialectManager noDialect;

// A fresh project folder: it holds an empty "Kobfile".
fs::path projectFolder() { return writeTempFile("", "Kobfile").parent_path(); }

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Each document's path relative to the folder, in the project's order, after
// checking that it is stored under its lower-cased path.
std::vector<std::string> relativePaths(const KobuProject& project, const fs::path& folder) {
  std::vector<std::string> paths;
  for (const DialectedKobuDocument* document : project.getAllDocuments()) {
    EXPECT_EQ(project.getDocument(lowered(document->documentPath.string())), document) << document->documentPath;
    paths.push_back(document->documentPath.lexically_relative(folder).string());
  }
  return paths;
}

TEST(KobuProjectTest, LoadsEveryKobFileUnderTheFolder) {
  const fs::path outside = projectFolder();
  write(outside / "out.kob", "Outside.\n");
  const struct {
    const char* name;
    std::vector<const char*> files;
    std::vector<std::string> documents;
  } cases[] = {
      {"no document", {"notes.txt", "upper.KOB", "old.kob.bak", "sub/readme"}, {}},
      {"documents at every depth",
       {"Intro.kob", "sub/Part.kob", "sub/nested/Kobfile", "sub/nested/Deep.kob", ".hidden/h.kob", "notes.txt"},
       {".hidden/h.kob", "Intro.kob", "sub/Part.kob", "sub/nested/Deep.kob"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = projectFolder();
    for (const char* file : c.files) write(folder / file, ".Section A\n");
    // Neither a folder named like a document nor a link to a folder is loaded.
    fs::create_directory(folder / "folder.kob");
    fs::create_directory_symlink(outside, folder / "linked");

    const KobuProject project(folder, noDialect);
    EXPECT_EQ(project.projectFolderPath, folder);
    EXPECT_EQ(relativePaths(project, folder), c.documents);
  }
}

TEST(KobuProjectTest, LinkToAFileIsLoadedUnderTheLinksPath) {
  const fs::path folder = projectFolder();
  write(folder / "target.txt", ".Section A\n");
  fs::create_symlink(folder / "target.txt", folder / "Link.kob");
  const KobuProject project(folder, noDialect);
  EXPECT_EQ(relativePaths(project, folder), std::vector<std::string>{"Link.kob"});
  EXPECT_EQ(project.getAllDocuments().front()->source, ".Section A\n");
}

TEST(KobuProjectTest, FallBackProjectStartsEmpty) {
  KobuProject project(noDialect);
  EXPECT_FALSE(project.projectFolderPath);
  EXPECT_TRUE(project.getAllDocuments().empty());
  EXPECT_EQ(project.getDocument(""), nullptr);
  EXPECT_EQ(project.getDocument(nullptr), nullptr);
  project.deleteDocument(nullptr);
}

TEST(KobuProjectTest, MissingFolderIsAWalkError) {
  EXPECT_THROW(KobuProject(projectFolder() / "absent", noDialect), fs::filesystem_error);
}

TEST(KobuProjectTest, DocumentsAreKeyedByTheirLowerCasedPath) {
  const fs::path path = writeTempFile(".Section A\n", "Mixed Case.kob");
  KobuProject project(noDialect);
  auto first = std::make_shared<DialectedKobuDocument>(path, noDialect);
  const std::weak_ptr<DialectedKobuDocument> released = first;
  project.addDocument(std::move(first));

  auto second = std::make_shared<DialectedKobuDocument>(path, noDialect);
  project.addDocument(second);
  EXPECT_TRUE(released.expired());
  ASSERT_EQ(project.documents.size(), 1u);
  EXPECT_EQ(project.getDocument(lowered(path.string())), second.get());
  EXPECT_EQ(project.getDocument(path.string()), nullptr);
  EXPECT_EQ(second->documentPath, path);

  project.loadDocument(path);
  ASSERT_EQ(project.documents.size(), 1u);
  EXPECT_NE(project.getDocument(lowered(path.string())), second.get());
  EXPECT_EQ(project.getDocument(lowered(path.string()))->documentPath, path);
  EXPECT_EQ(second.use_count(), 1);
}

// Another object with the same path (the copy a nested project holds) finds
// and removes this project's document.
TEST(KobuProjectTest, LookupAndDeletionByDocumentGoByPath) {
  const fs::path folder = projectFolder();
  write(folder / "a.kob", "A.\n");
  write(folder / "b.kob", "B.\n");
  KobuProject project(folder, noDialect);
  DialectedKobuDocument* held = project.getDocument((folder / "a.kob").string());
  ASSERT_NE(held, nullptr);

  const DialectedKobuDocument copy(folder / "a.kob", noDialect);
  const DialectedKobuDocument stranger(writeTempFile("C.\n", "a.kob"), noDialect);
  EXPECT_EQ(project.getDocument(&copy), held);
  EXPECT_EQ(project.getDocumentShared(&copy).get(), held);
  EXPECT_EQ(project.getDocument(&stranger), nullptr);
  EXPECT_EQ(project.getDocumentShared(&stranger), nullptr);
  EXPECT_EQ(project.getDocumentShared(nullptr), nullptr);

  project.deleteDocument(&stranger);
  EXPECT_EQ(relativePaths(project, folder), (std::vector<std::string>{"a.kob", "b.kob"}));
  project.deleteDocument(&copy);
  EXPECT_EQ(relativePaths(project, folder), std::vector<std::string>{"b.kob"});
  project.deleteDocument(&copy);
  EXPECT_EQ(relativePaths(project, folder), std::vector<std::string>{"b.kob"});
}

template <typename Expected>
bool isA(const YAML::Exception& error) {
  return dynamic_cast<const Expected*>(&error) != nullptr;
}

TEST(KobfileTest, ReadsTheBibliographyOfTheBuilder) {
  const struct {
    const char* text;
    std::optional<std::string> bibtex;
    bool (*isExpected)(const YAML::Exception&);
  } cases[] = {
      {"", "", nullptr},
      {"other: 1\n", "", nullptr},
      {"builder:\n", "", nullptr},
      {"builder:\n  engine: latex\n", "", nullptr},
      {"builder:\n  bibtex: refs.bib\n", "refs.bib", nullptr},
      {"builder: {bibtex: 'my refs.bib', other: x}\nbibtex: top.bib\n", "my refs.bib", nullptr},
      {"builder:\n  bibtex:\n", "null", nullptr},
      {"builder: make\n", std::nullopt, isA<YAML::BadSubscript>},
      {"builder:\n  bibtex:\n    file: refs.bib\n", std::nullopt, isA<YAML::BadConversion>},
      {"builder:\n  bibtex: [a.bib, b.bib]\n", std::nullopt, isA<YAML::BadConversion>},
      {"builder: {bibtex: [\n", std::nullopt, isA<YAML::ParserException>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path folder = writeTempFile(c.text, "Kobfile").parent_path();
    if (c.bibtex) {
      EXPECT_EQ(Kobfile(folder).bibtex, *c.bibtex);
      continue;
    }
    try {
      Kobfile kobfile(folder);
      ADD_FAILURE() << "read " << kobfile.bibtex;
    } catch (const YAML::Exception& error) {
      EXPECT_TRUE(c.isExpected(error)) << error.what();
    }
  }
}

TEST(KobfileTest, MissingFileRaisesBadFile) {
  const fs::path folder = writeTempFile("", "unused").parent_path();
  EXPECT_THROW(Kobfile{folder}, YAML::BadFile);
}

}  // namespace
