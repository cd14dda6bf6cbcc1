// The checks of a project of 3,000 documents against the syntax diagnostics
// of the same documents, each run over every document as `kobu check` does:
// the documents are closed, so a check that reads the syntax parses again,
// as the diagnostics do. Each check alone, then all of them as published.
// Every check must stay within 1.5 times the diagnostics.
//
//   build/CheckBench --benchmark_min_time=0.5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utils.h"
#include "components/Checker.h"
#include "components/Linter.h"
#include "workspace/Workspace.h"

namespace {

namespace fs = std::filesystem;

constexpr int documents = 3000;

const char* const dialect = R"(name: bench
version_code: 1
version_name: one
description: Sections and theorems that refer to each other.
implicit_outer_environment: quote
document_parts:
  - name: Section
    description: A section.
    meta_block:
      required_fields:
        - name: label
      optional_fields:
        - name: see
          references:
            - meta_key: label
kobjects:
  - name: Theorem
    description: A theorem.
    meta_block:
      optional_fields:
        - name: label
environments:
  - name: quote
    description: A quotation.
  - name: emph
    description: Emphasis.
  - name: ref
    description: A reference.
    references:
      - meta_key: label
shorthands:
  hash:
    description: A numbered reference.
    references:
      - meta_key: label
)";

// Four labelled sections and a theorem, referring to labels of other
// documents; every tenth document includes the next one, and a few include
// missing files, refer to labels nobody declares or declare a label twice, so
// that each check finds something.
std::string text(int i) {
  std::string text;
  if (i % 10 == 0) text += ".include doc-" + std::to_string(i + 1) + ".kob\n";
  if (i % 1000 == 0) text += ".include missing-" + std::to_string(i) + ".kob\n";
  if (i % 10 == 0) text += "\n";
  for (int part = 0; part < 4; ++part) {
    const std::string label = std::to_string(i) + "-" + std::to_string(part);
    text += ".Section Part " + std::to_string(part) + "\n  label: sec-" + label + "\n  see: sec-" +
            std::to_string((i * 7 + part) % documents) + "-1\n\nText .emph:words .ref:sec-0-0 and .ref:sec-" +
            std::to_string((i * 13 + part) % documents) + "-2 then \"this\"#thm-" +
            std::to_string((i + 1) % documents) + (i % 100 == 0 ? " and .ref:nowhere" : "") +
            " here.\nA second line of prose that runs on for a while, as prose does.\n\n\n";
  }
  // Every hundredth theorem takes the label of the one before.
  text += ".Theorem:\n  label: thm-" + std::to_string(i % 100 == 1 ? i - 1 : i) + "\n\n  Statement of the theorem.\n";
  return text;
}

struct Project {
  Project() : path(fs::temp_directory_path() / ("kobu-check-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    std::ofstream(path / "dialect.yaml") << dialect;
    std::ofstream(path / "Kobfile") << "checks:\n  duplicate-value: error\n";
    for (int i = 0; i < documents; ++i) {
      const fs::path file = path / ("doc-" + std::to_string(i) + ".kob");
      std::ofstream(file) << text(i);
      uris.push_back(utils::pathToUri(file));
    }
    workspace.setDialect((path / "dialect.yaml").string());
    workspace.loadWorkspace(utils::pathToUri(path));
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }

  const fs::path path;
  std::vector<std::string> uris;
  Workspace workspace;
};

Project& project() {
  static Project project;
  return project;
}

template <typename Run>
void eachDocument(benchmark::State& state, Run run) {
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& uri : project().uris) found += run(uri);
  }
  state.counters["findings"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_Diagnose(benchmark::State& state) {
  Linter linter(project().workspace);
  eachDocument(state, [&](const std::string& uri) { return linter.diagnose(TextDocumentIdentifier(uri)).size(); });
}

void BM_CheckTypesAndFields(benchmark::State& state) {
  Checker checker(project().workspace);
  Workspace& workspace = project().workspace;
  eachDocument(state, [&](const std::string& uri) {
    std::vector<Diagnostic> found;
    const KobuDocument* document = workspace.parsedDocument(uri);
    checker.checkTypesAndFields(*workspace.getDocumentByUri(uri), *document, found);
    return found.size();
  });
}

template <void (Checker::*check)(const IndexedDocument&, const ProjectIndex&, std::vector<Diagnostic>&) const>
void BM_IndexCheck(benchmark::State& state) {
  Checker checker(project().workspace);
  Workspace& workspace = project().workspace;
  eachDocument(state, [&](const std::string& uri) {
    std::vector<Diagnostic> found;
    const IndexedDocument* document = workspace.getDocumentByUri(uri);
    (checker.*check)(*document, workspace.getProjectByDocument(document)->index(), found);
    return found.size();
  });
}

void BM_CheckIncludes(benchmark::State& state) {
  Checker checker(project().workspace);
  Workspace& workspace = project().workspace;
  eachDocument(state, [&](const std::string& uri) {
    std::vector<Diagnostic> found;
    checker.checkIncludes(*workspace.getDocumentByUri(uri), found);
    return found.size();
  });
}

void BM_CheckAll(benchmark::State& state) {
  Checker checker(project().workspace);
  eachDocument(state, [&](const std::string& uri) { return checker.check(TextDocumentIdentifier(uri)).size(); });
}

}  // namespace

BENCHMARK(BM_Diagnose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTypesAndFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexCheck<&Checker::checkReferences>)->Name("BM_CheckReferences")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckIncludes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexCheck<&Checker::checkDuplicates>)->Name("BM_CheckDuplicates")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAll)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
