// The navigation features on projects of 300 and 3,000 documents of four
// labelled sections and a labelled theorem each, referring to each other's
// labels: a symbol search of the whole workspace by a partial query (it
// reads every document's slab, so it grows with the workspace), and a
// document's outline, code lenses and inlay hints (they read one document's
// slab and the index, so the two sizes must cost the same). BM_Diagnose,
// the diagnostics of one document, is the yardstick a writer already waits
// for at every change.
//
//   build/NavigationBench --benchmark_min_time=0.5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analyzer/KobuAnalyzer.h"
#include "base/utils.h"

namespace {

namespace fs = std::filesystem;

const char* const dialect = R"(name: bench
version_code: 1
version_name: one
description: Sections and theorems referred to by label.
implicit_outer_environment: quote
document_parts:
  - name: Section
    description: A section.
    meta_block:
      optional_fields:
        - name: label
        - name: see
          references:
            - meta_key: label
kobjects:
  - name: Theorem
    description: A theorem.
    meta_block:
      optional_fields:
        - name: label
        - name: caption
environments:
  - name: quote
    description: A quotation.
  - name: ref
    description: Any label.
    references:
      - meta_key: label
shorthands:
  hash:
    description: A numbered reference.
    references:
      - meta_key: label
)";

// A project in a folder of its own, removed when the run ends.
struct Project {
  explicit Project(int documents)
      : path(fs::temp_directory_path() /
             ("kobu-navigation-bench-" + std::to_string(::getpid()) + "-" + std::to_string(documents))) {
    fs::create_directories(path);
    std::ofstream(path / "dialect.yaml") << dialect;
    std::ofstream(path / "Kobfile").close();
    for (int i = 0; i < documents; ++i) std::ofstream(path / file(i)) << text(i, documents);
    analyzer.setDialect((path / "dialect.yaml").string());
    analyzer.loadWorkspace(utils::pathToUri(path));
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }

  static std::string file(int i) { return "doc-" + std::to_string(i) + ".kob"; }

  static std::string text(int i, int documents) {
    const std::string id = std::to_string(i);
    std::string text;
    for (int part = 0; part < 4; ++part) {
      text += ".Section Part " + std::to_string(part) + " of document " + id + "\n  label: sec-" + id + "-" +
              std::to_string(part) + "\n\nText .ref:sec-0-0 and .ref:sec-" + std::to_string((i * 7 + part) % documents) +
              "-1 then \"this\"#sec-" + std::to_string((i + 1) % documents) + "-2 here.\n\n\n";
    }
    text += ".Theorem:\n  label: thm-" + id + "\n  caption: Growth " + id + "\n\n  Stated.\n";
    return text;
  }

  TextDocumentIdentifier document(int i) const { return TextDocumentIdentifier(utils::pathToUri(path / file(i))); }

  const fs::path path;
  KobuAnalyzer analyzer;
};

Project& project(int documents) {
  // One project of each size for the whole run: loading it is not measured.
  static std::unique_ptr<Project> small;
  static std::unique_ptr<Project> large;
  std::unique_ptr<Project>& held = documents < 1000 ? small : large;
  if (!held) held = std::make_unique<Project>(documents);
  return *held;
}

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "the generated project gives no %s\n", what);
    std::abort();
  }
}

void BM_WorkspaceSymbols(benchmark::State& state) {
  Project& held = project(static_cast<int>(state.range(0)));
  size_t found = 0;
  for (auto _ : state) found = held.analyzer.workspaceSymbols("grwth12").size();
  check(found > 0, "symbols");
}

void BM_DocumentSymbols(benchmark::State& state) {
  Project& held = project(static_cast<int>(state.range(0)));
  size_t found = 0;
  for (auto _ : state) found = held.analyzer.documentSymbols(held.document(1)).size();
  check(found == 4, "outline");
}

void BM_CodeLenses(benchmark::State& state) {
  Project& held = project(static_cast<int>(state.range(0)));
  size_t found = 0;
  for (auto _ : state) found = held.analyzer.codeLenses(held.document(1)).size();
  check(found == 5, "code lenses");
}

void BM_InlayHints(benchmark::State& state) {
  Project& held = project(static_cast<int>(state.range(0)));
  const Range whole(Position(0, 0), Position(100, 0));
  size_t found = 0;
  for (auto _ : state) found = held.analyzer.inlayHints(held.document(1), whole).size();
  check(found == 12, "inlay hints");
}

void BM_Diagnose(benchmark::State& state) {
  Project& held = project(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(held.analyzer.diagnose(held.document(1)));
}

BENCHMARK(BM_WorkspaceSymbols)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentSymbols)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodeLenses)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InlayHints)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Diagnose)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
