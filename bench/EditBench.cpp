// A keystroke in a document of about 1 MB, stage by stage: the whole-text
// update that an editor's full change costs (BM_WholeText), against one
// character inserted and deleted again in place (BM_Keystroke, the text, its
// mapping, comment lines, meta blocks and tree), then with the slab taken
// again (BM_KeystrokeAndSlab: the top-level nodes the edit reached), then
// with the document's index entries brought up to date
// (BM_KeystrokeSlabAndIndex); and through the analyzer, an edit followed by
// diagnostics, semantic tokens and folding of the open document
// (BM_KeystrokeAndAnswers) against a whole-text change followed by the same
// (BM_WholeTextAndAnswers). Each keystroke runs on a paragraph (0), a meta
// block (1) and the start of a line (2).
//
//   build/EditBench --benchmark_min_time=0.5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analyzer/KobuAnalyzer.h"
#include "base/utils.h"
#include "dialect/DialectManager.h"
#include "document/Parser.h"
#include "index/IndexedDocument.h"
#include "index/ProjectIndex.h"
#include "EditDocument.h"
#include "LabelDialect.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  Fixture() : path(fs::temp_directory_path() / ("kobu-edit-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    std::ofstream(path / "dialect.yaml") << labelDialect;
    manager.loadDialect((path / "dialect.yaml").string());
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  const fs::path path;
  DialectManager manager;
  Parser parser;
  const std::string text = editDocument();
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

std::unique_ptr<IndexedDocument> document() {
  auto made = std::make_unique<IndexedDocument>(fixture().path / "doc.kob", fixture().text, fixture().parser);
  if (ts_node_has_error(ts_tree_root_node(made->document().tree.get()))) {
    std::fputs("the generated document does not parse cleanly\n", stderr);
    std::abort();
  }
  return made;
}

// The place of the keystroke: the middle of the document, in a paragraph, in
// a meta block or at the start of a line.
Position place(const std::string& text, int kind) {
  const char* const lineStarts[] = {"Text of part", "  label: sec-", "Closing paragraph"};
  const uint32_t columns[] = {10, 9, 0};
  uint32_t row = 0;
  size_t at = 0;
  for (; at < text.size() / 2; at = text.find('\n', at) + 1) ++row;
  for (; text.compare(at, std::strlen(lineStarts[kind]), lineStarts[kind]) != 0; at = text.find('\n', at) + 1) ++row;
  return Position(row, columns[kind]);
}

// One character typed, then deleted: the text stays the same from round to round.
template <typename Apply>
void typeAndDelete(benchmark::State& state, Apply apply) {
  const Position at = place(fixture().text, static_cast<int>(state.range(0)));
  const std::vector<TextEdit> typed{TextEdit(Range(at, at), "x")};
  const std::vector<TextEdit> deleted{TextEdit(Range(at, Position(at.line, at.character + 1)), "")};
  for (auto _ : state) {
    apply(typed);
    apply(deleted);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_WholeText(benchmark::State& state) {
  const std::unique_ptr<IndexedDocument> updated = document();
  ProjectIndex index(fixture().manager);
  index.insert(*updated);
  for (auto _ : state) {
    std::string text = fixture().text;
    index.erase(*updated);
    updated->update(text, fixture().parser);
    index.insert(*updated);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Keystroke(benchmark::State& state) {
  const std::unique_ptr<IndexedDocument> edited = document();
  typeAndDelete(state, [&](const std::vector<TextEdit>& edits) {
    edited->document().applyEdits(edits, fixture().parser);
  });
}

void BM_KeystrokeAndSlab(benchmark::State& state) {
  const std::unique_ptr<IndexedDocument> edited = document();
  typeAndDelete(state, [&](const std::vector<TextEdit>& edits) {
    edited->document().applyEdits(edits, fixture().parser);
    edited->updateSlab();
  });
}

void BM_KeystrokeSlabAndIndex(benchmark::State& state) {
  const std::unique_ptr<IndexedDocument> edited = document();
  ProjectIndex index(fixture().manager);
  index.insert(*edited);
  typeAndDelete(state, [&](const std::vector<TextEdit>& edits) {
    edited->document().applyEdits(edits, fixture().parser);
    // As the workspace does it.
    DocumentSlab::Patch patch = edited->slabPatch();
    const bool inPlace = patch.keepsPlaces();
    const auto fields = patch.fields;
    const auto inlines = patch.inlines;
    const auto includes = patch.includes;
    if (inPlace) index.eraseSites(*edited, fields, inlines, includes);
    else index.erase(*edited);
    edited->applySlabPatch(std::move(patch));
    if (inPlace) index.insertSites(*edited, fields, inlines, includes);
    else index.insert(*edited);
  });
}

// An analyzer with the document open in a project of its own.
struct Opened {
  Opened() {
    fs::create_directories(folder);
    std::ofstream(folder / "Kobfile");
    std::ofstream(folder / "doc.kob") << fixture().text;
    analyzer.setDialect((fixture().path / "dialect.yaml").string());
    analyzer.setTokenTypes({"keyword", "string", "type", "namespace", "macro", "variable", "number", "property",
                            "enum", "comment", "modifier", "operator"});
    analyzer.loadWorkspace(utils::pathToUri(folder));
    analyzer.openDocument(document);
    answer();
  }
  ~Opened() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void answer() {
    benchmark::DoNotOptimize(analyzer.diagnose(document));
    benchmark::DoNotOptimize(analyzer.semanticTokens(document));
    benchmark::DoNotOptimize(analyzer.foldingRanges(document));
  }
  const fs::path folder = fixture().path / "project";
  KobuAnalyzer analyzer;
  const TextDocumentIdentifier document{utils::pathToUri(folder / "doc.kob")};
};

void BM_WholeTextAndAnswers(benchmark::State& state) {
  Opened opened;
  for (auto _ : state) {
    std::string text = fixture().text;
    opened.analyzer.documentDidChange(opened.document, text);
    opened.answer();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_KeystrokeAndAnswers(benchmark::State& state) {
  Opened opened;
  typeAndDelete(state, [&](const std::vector<TextEdit>& edits) {
    opened.analyzer.documentDidEdit(opened.document, edits);
    opened.answer();
  });
}

}  // namespace

BENCHMARK(BM_WholeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeAndSlab)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeSlabAndIndex)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTextAndAnswers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeAndAnswers)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
