// The engine's costs on documents of one construct repeated far beyond what
// writers write, each at two sizes four times apart: an editor's change of
// the whole text, then each request on the changed document. Time must grow
// at most as n log n, so each pair's ratio stays near 4 (at most about 5).
//
//   build/StressBench --benchmark_filter='Sections|DeepMetaBlock'
//
// Each case runs once: a single run of a slow case takes seconds already.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StressText.h"
#include "analyzer/KobuAnalyzer.h"
#include "base/utils.h"

namespace {

namespace fs = std::filesystem;

// A project folder with the default dialect, removed when the run ends.
struct BenchProject {
  BenchProject() : path(fs::temp_directory_path() / ("kobu-stress-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    std::ofstream(path / "Kobfile").close();
    std::ofstream(path / "doc.kob") << ".Section S\n";
    analyzer.setDialect(KOBU_SOURCE_DIR "/dialects/default.yaml");
    analyzer.loadWorkspace(utils::pathToUri(path));
    analyzer.setTokenTypes({"keyword", "string", "property", "comment", "enum", "number", "type", "operator"});
  }
  ~BenchProject() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }

  TextDocumentIdentifier document() const { return TextDocumentIdentifier(utils::pathToUri(path / "doc.kob")); }

  // Makes the text the document's unless it is already.
  void show(const std::string& text) {
    if (text == shown) return;
    std::string copy = text;
    analyzer.documentDidChange(document(), copy);
    shown = text;
  }

  const fs::path path;
  KobuAnalyzer analyzer;
  std::string shown;
};

BenchProject& project() {
  static BenchProject project;
  return project;
}

// Places a request may look at: the first line of the body, the middle of the
// text and its last line, each a few characters in.
std::vector<Position> probes(const std::string& text) {
  std::vector<uint32_t> lineStarts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') lineStarts.push_back(static_cast<uint32_t>(i + 1));
  const uint32_t middleLine =
      static_cast<uint32_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), text.size() / 2) - lineStarts.begin() - 1);
  const uint32_t middleColumn = static_cast<uint32_t>(text.size() / 2) - lineStarts[middleLine];
  const uint32_t last = static_cast<uint32_t>(lineStarts.size() > 1 ? lineStarts.size() - 2 : 0);
  return {Position(2, 3), Position(middleLine, middleColumn), Position(last, 3)};
}

using Request = std::function<std::size_t(KobuAnalyzer&, const TextDocumentIdentifier&, const Position&)>;

struct NamedRequest {
  const char* name;
  Request run;
  bool positional;
};

const std::vector<NamedRequest>& requests() {
  static const std::vector<NamedRequest> all = {
      {"Diagnose", [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position&) { return a.diagnose(d).size(); },
       false},
      // What the server publishes and kobu check prints: the syntax errors explained, and the checks.
      {"ExplainAndCheck",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position&) {
         return a.explainSyntax(d).size() + a.check(d).size();
       },
       false},
      {"SemanticTokens",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position&) { return a.semanticTokens(d).size(); },
       false},
      {"Folding",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position&) { return a.foldingRanges(d).size(); },
       false},
      {"Hover",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position& p) {
         return a.hover(TextDocumentPositionParams(d, p)).size();
       },
       true},
      {"Definition",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position& p) {
         return a.goToDefinition(DefinitionParams(d, p)).uri.size();
       },
       true},
      {"References",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position& p) {
         return a.references(ReferenceParams(d, p, true)).size();
       },
       true},
      {"Rename",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position& p) {
         return a.rename(RenameParams(d, p, "renamed")).changes.size();
       },
       true},
      {"Completion",
       [](KobuAnalyzer& a, const TextDocumentIdentifier& d, const Position& p) {
         return a.complete(CompletionParams(d, p, CompletionContext(CompletionTriggerKind::TriggerCharacter, "."))).size();
       },
       true},
  };
  return all;
}

void BM_Change(benchmark::State& state, const StressText& stress) {
  const std::string text = stress.make(static_cast<std::size_t>(state.range(0)));
  BenchProject& bench = project();
  for (auto _ : state) {
    std::string copy = text;
    bench.analyzer.documentDidChange(bench.document(), copy);
  }
  bench.shown = text;
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_Request(benchmark::State& state, const StressText& stress, const NamedRequest& request) {
  const std::string text = stress.make(static_cast<std::size_t>(state.range(0)));
  BenchProject& bench = project();
  bench.show(text);
  const std::vector<Position> places = request.positional ? probes(text) : std::vector<Position>{Position(0, 0)};
  for (auto _ : state) {
    for (const Position& place : places) {
      try {
        benchmark::DoNotOptimize(request.run(bench.analyzer, bench.document(), place));
      } catch (const std::exception&) {
        // An include of a file that does not exist: still timed.
      }
    }
  }
}

// By construct and size, so that the requests of one size follow its change.
const int registered = [] {
  for (const StressText& stress : stress::texts()) {
    for (const int64_t size : {25'000, 100'000}) {
      benchmark::RegisterBenchmark((std::string("Change/") + stress.name).c_str(), BM_Change, stress)
          ->Arg(size)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
      for (const NamedRequest& request : requests()) {
        benchmark::RegisterBenchmark((std::string(request.name) + "/" + stress.name).c_str(), BM_Request, stress,
                                     request)
            ->Arg(size)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
