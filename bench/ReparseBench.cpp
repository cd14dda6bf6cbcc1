// Reparsing after a keystroke against parsing from scratch, in two documents
// of about 1 MB: parts of sections with meta blocks, kobjects and outer
// environments (the document of EditBench), and one section of paragraphs.
// A keystroke is a character typed and deleted again, each followed by a
// reparse from the edited previous tree (so an iteration is two reparses).
// The counters give one reparse's work, read from the parser's log: tokens
// lexed again, shifts, reductions and nodes taken over from the old tree.
//
//   build/ReparseBench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "EditDocument.h"

extern "C" const TSLanguage* tree_sitter_kobu();

namespace {

constexpr std::size_t documentSize = 1000000;

std::string paragraphsDocument() {
  std::string text = ".Section One long section\n  label: one\n\n";
  for (int i = 0; text.size() < documentSize; ++i) {
    const std::string n = std::to_string(i);
    text += "Paragraph " + n + " with .emph:words, \"a quotation\".emph and $x^2$ in it,\nand a second line.\n\n";
  }
  return text;
}

const std::string& document(bool parts) {
  static const std::string partsText = editDocument();
  static const std::string paragraphsText = paragraphsDocument();
  return parts ? partsText : paragraphsText;
}

// Where the keystroke lands: at `column` of the first line at or after the
// middle of the document that starts with `lineStart`.
struct Place {
  bool parts;
  const char* lineStart;
  std::size_t column;
  const char* typed;
};

constexpr Place places[] = {
    {true, "Text of part", 10, "x"},        // a paragraph
    {true, "  label: sec-", 9, "x"},        // a meta block
    {true, "Closing paragraph", 0, "x"},    // the start of a line
    {true, "  A statement", 5, "x"},        // a kobject
    {true, ".Section Part", 0, "\n"},       // an empty line between parts
    {true, ".Section Part", 0, ".include x.kob\n\n"},  // an include before a part
    {false, "Paragraph", 10, "x"},          // a paragraph
    {false, "and a second", 0, "x"},        // the start of a line
    {false, "Paragraph", 0, "\n"},          // an empty line between paragraphs
};

std::size_t offsetOf(const std::string& text, const Place& place) {
  std::size_t at = text.find("\n" + std::string(place.lineStart), text.size() / 2) + 1;
  return at + place.column;
}

// The point after `text` when it starts at `point`.
TSPoint after(TSPoint point, const std::string& text) {
  for (const char c : text) {
    if (c == '\n') {
      point = {point.row + 1, 0};
    } else {
      ++point.column;
    }
  }
  return point;
}

using Parser = std::unique_ptr<TSParser, decltype(&ts_parser_delete)>;
using Tree = std::unique_ptr<TSTree, decltype(&ts_tree_delete)>;

Tree parse(TSParser* parser, const TSTree* old, const std::string& text) {
  return Tree(ts_parser_parse_string(parser, old, text.data(), static_cast<uint32_t>(text.size())), ts_tree_delete);
}

// Replaces what lies at `at` (at point `start`) with `inserted`, and reparses
// from the old tree.
void editAndReparse(TSParser* parser, Tree& tree, std::string& text, std::size_t at, TSPoint start,
                    const std::string& removed, const std::string& inserted) {
  text.replace(at, removed.size(), inserted);
  const TSInputEdit edit{static_cast<uint32_t>(at),   static_cast<uint32_t>(at + removed.size()),
                         static_cast<uint32_t>(at + inserted.size()), start,
                         after(start, removed),       after(start, inserted)};
  ts_tree_edit(tree.get(), &edit);
  tree = parse(parser, tree.get(), text);
}

struct Work {
  double lexed = 0, shifts = 0, reductions = 0, reused = 0;
};

void count(void* payload, TSLogType, const char* message) {
  Work& work = *static_cast<Work*>(payload);
  const auto is = [&](const char* prefix) { return std::strncmp(message, prefix, std::strlen(prefix)) == 0; };
  if (is("lexed_lookahead")) work.lexed += 1;
  if (is("shift")) work.shifts += 1;
  if (is("reduce")) work.reductions += 1;
  if (is("reuse_node")) work.reused += 1;
}

void BM_FullParse(benchmark::State& state) {
  const std::string& text = document(state.range(0) == 0);
  const Parser parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), tree_sitter_kobu());
  for (auto _ : state) {
    Tree tree = parse(parser.get(), nullptr, text);
    benchmark::DoNotOptimize(tree.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Keystroke(benchmark::State& state) {
  const Place& place = places[state.range(0)];
  std::string text = document(place.parts);
  const std::size_t at = offsetOf(text, place);
  const TSPoint start = after(TSPoint{0, 0}, text.substr(0, at));
  const std::string typed = place.typed;
  const Parser parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), tree_sitter_kobu());
  Tree tree = parse(parser.get(), nullptr, text);
  if (ts_node_has_error(ts_tree_root_node(tree.get()))) {
    std::fputs("the generated document does not parse cleanly\n", stderr);
    std::abort();
  }

  Work work;
  ts_parser_set_logger(parser.get(), TSLogger{&work, count});
  editAndReparse(parser.get(), tree, text, at, start, "", typed);
  ts_parser_set_logger(parser.get(), TSLogger{nullptr, nullptr});
  editAndReparse(parser.get(), tree, text, at, start, typed, "");

  for (auto _ : state) {
    editAndReparse(parser.get(), tree, text, at, start, "", typed);
    editAndReparse(parser.get(), tree, text, at, start, typed, "");
  }
  state.counters["lexed"] = work.lexed;
  state.counters["shifts"] = work.shifts;
  state.counters["reductions"] = work.reductions;
  state.counters["reused"] = work.reused;
  state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

BENCHMARK(BM_FullParse)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->DenseRange(0, static_cast<int>(std::size(places)) - 1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
