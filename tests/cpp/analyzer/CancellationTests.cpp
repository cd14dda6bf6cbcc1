// A request cancelled while it runs stops with RequestCancelled, leaves the
// engine as it was, and a cancellation never reaches another request or a
// change of a document.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "analyzer/KobuAnalyzer.h"
#include "base/RequestCancelled.h"
#include "base/utils.h"

namespace {

namespace fs = std::filesystem;

// Long enough that every request below passes several checkpoints.
std::string manySections(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += ".Section Part " + std::to_string(i) + "\n  label: sec-" + std::to_string(i) + "\n\nText with .emph:words and .ref:sec-" +
            std::to_string(i / 2) + " here.\n\n\n";
  }
  return text;
}

class CancellationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new fs::path(writeTempFile("", "Kobfile").parent_path());
    std::ofstream(*folder / "open.kob") << manySections(3000);
    std::ofstream(*folder / "closed.kob") << manySections(3000);
    for (const char* name : {"a.kob", "b.kob", "c.kob", "d.kob"}) std::ofstream(*folder / name) << ".Section S\n";
    analyzer = new KobuAnalyzer();
    analyzer->setDialect(KOBU_SOURCE_DIR "/dialects/default.yaml");
    analyzer->loadWorkspace(utils::pathToUri(*folder));
    analyzer->setTokenTypes({"keyword", "string", "property", "comment", "enum", "number", "type", "operator"});
    analyzer->openDocument(document("open.kob"));
  }
  static void TearDownTestSuite() {
    delete analyzer;
    delete folder;
  }

  static TextDocumentIdentifier document(const std::string& name) {
    return TextDocumentIdentifier(utils::pathToUri(*folder / name));
  }

  static inline fs::path* folder = nullptr;
  static inline KobuAnalyzer* analyzer = nullptr;
};

// Each request as a comparable answer, and what to do before each time it runs.
struct Request {
  const char* name;
  std::function<std::vector<uint32_t>()> answer;
  std::function<void()> before = [] {};
};

std::vector<uint32_t> lines(const std::vector<FoldingRange>& ranges) {
  std::vector<uint32_t> numbers;
  for (const FoldingRange& range : ranges) numbers.insert(numbers.end(), {range.start_line, range.end_line});
  return numbers;
}

std::vector<uint32_t> lines(const std::vector<SymbolInformation>& symbols) {
  std::vector<uint32_t> numbers;
  for (const SymbolInformation& symbol : symbols) numbers.push_back(symbol.location.range.start.line);
  return numbers;
}

std::vector<uint32_t> lines(const WorkspaceEdit& edit) {
  std::vector<uint32_t> numbers;
  for (const auto& [uri, changes] : edit.changes) {
    for (const TextEdit& change : changes) numbers.push_back(change.range.start.line);
  }
  return numbers;
}

TEST_F(CancellationTest, ACancelledRequestStopsAndLeavesTheEngineAsItWas) {
  const std::vector<Request> requests = {
      {"tokens of an open document", [] { return analyzer->semanticTokens(document("open.kob")); }},
      // A closed document is parsed again to be read; the parse is stopped.
      {"tokens of a closed document", [] { return analyzer->semanticTokens(document("closed.kob")); },
       // Reading four other closed documents drops the syntax kept of this one.
       [] {
         for (const char* name : {"a.kob", "b.kob", "c.kob", "d.kob"}) analyzer->semanticTokens(document(name));
       }},
      {"folding", [] { return lines(analyzer->foldingRanges(document("open.kob"))); }},
      {"workspace symbols", [] { return lines(analyzer->workspaceSymbols("part")); }},
      // A name that is not plain is checked by reading the touched documents again.
      {"rename",
       [] {
         return lines(analyzer->rename(RenameParams(document("open.kob"), Position(1, 10), "s\u00e9c-1")));
       }},
  };
  uint64_t token = 100;
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    request.before();
    analyzer->beginRequest(++token);
    const std::vector<uint32_t> expected = request.answer();
    analyzer->endRequest();
    ASSERT_FALSE(expected.empty());

    // Cancelled before it starts or while it runs: the token decides, not the moment.
    request.before();
    analyzer->cancelRequest(++token);
    analyzer->beginRequest(token);
    EXPECT_THROW(request.answer(), RequestCancelled);
    analyzer->endRequest();

    request.before();
    analyzer->beginRequest(++token);
    EXPECT_EQ(request.answer(), expected);
    analyzer->endRequest();
    // Outside any request nothing is cancelled.
    EXPECT_EQ(request.answer(), expected);
  }
}

TEST_F(CancellationTest, ACancellationReachesOnlyTheRequestItNames) {
  const std::vector<uint32_t> expected = analyzer->semanticTokens(document("open.kob"));
  // Meant for a request that has ended, or for one still to come.
  analyzer->beginRequest(1);
  analyzer->endRequest();
  analyzer->cancelRequest(1);
  analyzer->cancelRequest(3);
  analyzer->beginRequest(2);
  EXPECT_EQ(analyzer->semanticTokens(document("open.kob")), expected);
  analyzer->endRequest();
}

TEST_F(CancellationTest, ChangesOfDocumentsAreNeverStopped) {
  const std::string text = manySections(2000);
  std::string changed = text;
  analyzer->cancelRequest(50);
  analyzer->beginRequest(50);
  analyzer->documentDidChange(document("open.kob"), changed);
  analyzer->documentDidEdit(document("open.kob"), {TextEdit(Range(Position(0, 0), Position(0, 0)), "% a comment\n")});
  analyzer->endRequest();

  const std::string fresh = "% a comment\n" + text;
  const fs::path path = writeTempFile("", "Kobfile").parent_path() / "open.kob";
  std::ofstream(path) << fresh;
  KobuAnalyzer reference;
  reference.setDialect(KOBU_SOURCE_DIR "/dialects/default.yaml");
  reference.loadWorkspace(utils::pathToUri(path.parent_path()));
  reference.setTokenTypes({"keyword", "string", "property", "comment", "enum", "number", "type", "operator"});
  EXPECT_EQ(analyzer->semanticTokens(document("open.kob")),
            reference.semanticTokens(TextDocumentIdentifier(utils::pathToUri(path))));
}

TEST_F(CancellationTest, AnotherThreadStopsTheRunningRequest) {
  constexpr uint64_t token = 7;
  bool stopped = false;
  std::thread worker([&] {
    analyzer->beginRequest(token);
    try {
      for (;;) analyzer->semanticTokens(document("open.kob"));
    } catch (const RequestCancelled&) {
      stopped = true;
    }
    analyzer->endRequest();
  });
  analyzer->cancelRequest(token);
  worker.join();
  EXPECT_TRUE(stopped);
}

}  // namespace
