// Throughput of the Kobu parser (grammar and external scanner) on a large
// generated document: many document parts, kobjects, meta blocks, paragraphs
// and inner environments; and its growth on inputs far beyond what writers
// write, each at two sizes four times apart.
//
//   build/ParseBench --benchmark_counters_tabular=true
//
// Reports bytes_per_second; the generated prose must parse without errors.

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

extern "C" const TSLanguage* tree_sitter_kobu();

namespace {

// A paragraph of a few lines of prose with an inline environment now and then.
std::string paragraph(std::mt19937& random, int inlinePercent, const std::string& indent = "") {
  static const char* const words[] = {"measure", "the",     "result", "of",   "each", "step", "with", "care", "naïve",
                                      "größer",  "données", "and",    "then", "e.g.", "we",   "see",  "a",    "value"};
  static const char* const inlines[] = {"$x^2 + y$",     ".emph:care",  "\"this\".ref.fig1",
                                        "\"see\"@sec-1", "\"eq\"#eq-2", "\"a \"nested\".strong one\".emph"};
  std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
  std::uniform_int_distribution<std::size_t> inlineKind(0, std::size(inlines) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  const int lines = 2 + percent(random) % 4;
  for (int line = 0; line < lines; ++line) {
    if (line > 0) text += '\n';
    text += indent + "Line";
    for (int i = 0; i < 14; ++i) {
      text += ' ';
      text += percent(random) < inlinePercent ? inlines[inlineKind(random)] : words[word(random)];
    }
    text += '.';
  }
  return text + '\n';
}

// Deterministic text of at least `size` bytes that parses cleanly.
std::string generateDocument(std::size_t size, int inlinePercent) {
  std::mt19937 random(42);
  std::string text = ".include chapters/intro.kob\n";
  for (int part = 0; text.size() < size; ++part) {
    text +=
        "\n\n.Section Part " + std::to_string(part) + "\n  label: sec-" + std::to_string(part) + "\n  see: other\n\n";
    text += paragraph(random, inlinePercent);
    text += "\n" + paragraph(random, inlinePercent);
    text += "\n\n.Theorem:\n  label: thm-" + std::to_string(part) + "\n\n" + paragraph(random, inlinePercent, "  ");
    text += "\n  !code:\n\n    int x = " + std::to_string(part) + ";\n    return x;\n";
    text += "\n\n% a comment line\n" + paragraph(random, inlinePercent);
    text += "\n" + paragraph(random, inlinePercent, "  ");
  }
  return text;
}

// Parses the text as often as the benchmark asks.
void parseRepeatedly(benchmark::State& state, const std::string& text) {
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, tree_sitter_kobu());
  for (auto _ : state) {
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), text.size());
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  ts_parser_delete(parser);
}

void BM_ParseKobu(benchmark::State& state) {
  const std::string text = generateDocument(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_kobu());
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), text.size());
    const bool clean = !ts_node_has_error(ts_tree_root_node(tree));
    ts_tree_delete(tree);
    ts_parser_delete(parser);
    if (!clean) {
      std::fputs("the generated document does not parse cleanly\n", stderr);
      std::abort();
    }
  }
  parseRepeatedly(state, text);
}

// 10 MB of text; no word, one word in fifty, or one in twelve is an inline
// environment (math, a short or a quoted one).
BENCHMARK(BM_ParseKobu)->Args({10 << 20, 0})->Args({10 << 20, 2})->Args({10 << 20, 8})->Unit(benchmark::kMillisecond);

// A section whose body repeats one piece until the text holds `size` bytes,
// followed by `tail`.
std::string repeated(const std::string& head, const std::string& piece, std::size_t size,
                     const std::string& tail = "") {
  std::string text = ".Chapter E\n\n" + head;
  while (text.size() < size) text += piece;
  return text + tail;
}

// One line of short inner environments, opening a block line (an error) and
// after a word.
void BM_ParseShortEnvironmentLine(benchmark::State& state) {
  parseRepeatedly(
      state, repeated(state.range(1) != 0 ? "A " : "", ".emph:w ", static_cast<std::size_t>(state.range(0)), "\n"));
}

// Paragraphs that each leave a quote open.
void BM_ParseUnclosedQuotes(benchmark::State& state) {
  parseRepeatedly(state, repeated("", "Broken \"quote\n\n\n", static_cast<std::size_t>(state.range(0))));
}

// Quotes nested as deep as the line is long.
void BM_ParseNestedQuotes(benchmark::State& state) {
  const std::size_t depth = static_cast<std::size_t>(state.range(0)) / 9;
  std::string opening;
  std::string closing;
  for (std::size_t i = 0; i < depth; ++i) {
    opening += "\"q ";
    closing += "\".emph";
  }
  parseRepeatedly(state, ".Chapter E\n\n" + opening + "x" + closing + "\n");
}

// One line of hash shorthands, and paragraphs of one that ends too early.
void BM_ParseHashShorthands(benchmark::State& state) {
  parseRepeatedly(state, state.range(1) != 0
                             ? repeated("", "A \"x\"# b\n\n\n", static_cast<std::size_t>(state.range(0)))
                             : repeated("", "\"q\"#c ", static_cast<std::size_t>(state.range(0)), "\n"));
}

BENCHMARK(BM_ParseShortEnvironmentLine)->ArgsProduct({{32 << 10, 128 << 10}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUnclosedQuotes)->Arg(32 << 10)->Arg(128 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNestedQuotes)->Arg(32 << 10)->Arg(128 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHashShorthands)->ArgsProduct({{32 << 10, 128 << 10}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
