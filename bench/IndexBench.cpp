// The index under a dialect that refers to labels through environments, a
// meta-block field and "#", on documents of N meta blocks, each holding a
// label that the text refers to.
//
// BM_Slab takes a document's slab from its syntax and BM_Reindex replaces
// the document's entries in a project index: both must fit O(N). BM_Update
// runs the whole update of an editor change (reparse, meta blocks, mapping,
// comments, slab, index) and reports the complexity it fits.
//
// BM_ChangeInProject is an editor's change of one document of a project of
// 100 and of 5,000 documents that refer to each other's labels, one label
// referred to from everywhere: the two must cost the same.
//
//   build/IndexBench --benchmark_min_time=0.5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/utils.h"
#include "dialect/DialectManager.h"
#include "document/Parser.h"
#include "index/IndexedDocument.h"
#include "index/ProjectIndex.h"
#include "workspace/Workspace.h"
#include "LabelDialect.h"

namespace {

namespace fs = std::filesystem;

// The files of this run, removed when it ends.
struct BenchFolder {
  BenchFolder() : path(fs::temp_directory_path() / ("kobu-index-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    std::ofstream(path / "dialect.yaml") << labelDialect;
    manager.loadDialect((path / "dialect.yaml").string());
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }

  const fs::path path;
  DialectManager manager;
};

// Sections of two meta blocks each (the section's and a theorem's), every
// label referred to from the text and from the next section's "see".
std::string generateDocument(int metaBlocks) {
  std::string text;
  for (int i = 0; i < metaBlocks / 2; ++i) {
    const std::string n = std::to_string(i);
    text += ".Section Part " + n + "\n  label: sec-" + n + "\n  see: sec-" + std::to_string(i > 0 ? i - 1 : 0) +
            "\n\nText .ref:sec-" + n + " and \"this\"#thm-" + n + " here.\n\n\n.Theorem:\n  label: thm-" + n +
            "\n\n  Body .eqref:thm-" + n + " end.\n\n\n";
  }
  return text;
}

BenchFolder& folder() {
  static BenchFolder folder;
  return folder;
}

Parser& parser() {
  static Parser parser;
  return parser;
}

// A fresh document of that many meta blocks, checked to parse as meant.
std::unique_ptr<IndexedDocument> document(int metaBlocks) {
  const fs::path path = folder().path / ("doc-" + std::to_string(metaBlocks) + ".kob");
  auto made = std::make_unique<IndexedDocument>(path, generateDocument(metaBlocks), parser());
  if (ts_node_has_error(ts_tree_root_node(made->document().tree.get())) ||
      made->slab().metaBlocks.size() != static_cast<size_t>(metaBlocks)) {
    std::fputs("the generated document does not parse into labelled meta blocks\n", stderr);
    std::abort();
  }
  return made;
}

void BM_Slab(benchmark::State& state) {
  const std::unique_ptr<IndexedDocument> sliced = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const DocumentSlab slab(sliced->document());
    benchmark::DoNotOptimize(slab.fields.size());
  }
  state.SetComplexityN(state.range(0));
}

void BM_Reindex(benchmark::State& state) {
  const std::unique_ptr<IndexedDocument> indexed = document(static_cast<int>(state.range(0)));
  ProjectIndex index(folder().manager);
  index.insert(*indexed);
  for (auto _ : state) {
    index.erase(*indexed);
    index.insert(*indexed);
  }
  if (index.uses("label", "sec-0").size() != 3) std::abort();
  state.SetComplexityN(state.range(0));
}

void BM_Update(benchmark::State& state) {
  const std::unique_ptr<IndexedDocument> updated = document(static_cast<int>(state.range(0)));
  ProjectIndex index(folder().manager);
  index.insert(*updated);
  const std::string source = updated->document().source;
  for (auto _ : state) {
    std::string text = source;
    index.erase(*updated);
    updated->update(text, parser());
    index.insert(*updated);
  }
  state.SetComplexityN(state.range(0));
}

// A project of that many documents, each with four labelled sections that
// refer to labels of other documents and to the first document's label.
struct Project {
  explicit Project(int documents) : path(folder().path / ("project-" + std::to_string(documents))) {
    fs::create_directories(path);
    std::ofstream(path / "Kobfile").close();
    for (int i = 0; i < documents; ++i) std::ofstream(path / file(i)) << text(i, documents, "");
    workspace.setDialect((folder().path / "dialect.yaml").string());
    workspace.loadWorkspace(utils::pathToUri(path));
  }
  ~Project() { fs::remove_all(path); }

  static std::string file(int i) { return "doc-" + std::to_string(i) + ".kob"; }

  static std::string text(int i, int documents, const std::string& edit) {
    std::string text;
    for (int part = 0; part < 4; ++part) {
      text += ".Section Part " + std::to_string(part) + "\n  label: sec-" + std::to_string(i) + "-" +
              std::to_string(part) + "\n\nText" + edit + " .ref:sec-0-0 and .ref:sec-" +
              std::to_string((i * 7 + part) % documents) + "-1 then \"this\"#sec-" +
              std::to_string((i + 1) % documents) + "-2 here.\n\n\n";
    }
    return text;
  }

  const fs::path path;
  Workspace workspace;
};

void BM_ChangeInProject(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  Project project(documents);
  const std::string uri = utils::pathToUri(project.path / Project::file(documents / 2));
  project.workspace.openDocument(uri);
  int round = 0;
  for (auto _ : state) {
    std::string text = Project::text(documents / 2, documents, round++ % 2 == 0 ? " edited" : "");
    project.workspace.documentDidChange(uri, text);
  }
  const KobuProject* holder = project.workspace.getProjectByDocument(project.workspace.getDocumentByUri(uri));
  if (holder == nullptr || holder->index().uses("label", "sec-0-0").size() != static_cast<size_t>(documents) * 4) {
    std::fputs("the generated project does not refer to its labels\n", stderr);
    std::abort();
  }
}

BENCHMARK(BM_Slab)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindex)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeInProject)->Arg(100)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
