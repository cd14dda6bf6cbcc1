// The parser decides what a quote begins in its external scanner instead of
// carrying both readings as a grammar conflict. These tests hold it to the
// trees of the parser that still carried the conflict (compiled into the tests
// from tests/cpp/grammar/reference) on the corpus cases, the fuzzing seeds and
// generated documents: every node, anonymous ones included, with its type and
// its byte and point range.

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" const TSLanguage* tree_sitter_kobu();
extern "C" const TSLanguage* tree_sitter_kobu_reference();

namespace {

struct Tree {
  std::string text;
  bool hasError = false;
};

void render(TSTreeCursor& cursor, std::string& out) {
  const TSNode node = ts_tree_cursor_current_node(&cursor);
  const TSPoint start = ts_node_start_point(node);
  const TSPoint end = ts_node_end_point(node);
  out += '(';
  if (ts_node_is_missing(node)) out += "MISSING ";
  if (const char* field = ts_tree_cursor_current_field_name(&cursor)) out += std::string(field) + ": ";
  out += ts_node_is_named(node) ? ts_node_type(node) : '\'' + std::string(ts_node_type(node)) + '\'';
  out += ' ' + std::to_string(ts_node_start_byte(node)) + '-' + std::to_string(ts_node_end_byte(node)) + " [" +
         std::to_string(start.row) + ':' + std::to_string(start.column) + '-' + std::to_string(end.row) + ':' +
         std::to_string(end.column) + ']';
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      out += ' ';
      render(cursor, out);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
    ts_tree_cursor_goto_parent(&cursor);
  }
  out += ')';
}

Tree parse(const TSLanguage* language, const std::string& text) {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), language);
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())), ts_tree_delete);
  const TSNode root = ts_tree_root_node(tree.get());
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  Tree result;
  render(cursor, result.text);
  ts_tree_cursor_delete(&cursor);
  result.hasError = ts_node_has_error(root);
  return result;
}

// Both parsers give the same tree for a valid text. An invalid one may be
// recovered from differently, since the two parse tables differ, but stays
// invalid.
void expectSameTree(const std::string& text, const std::string& what) {
  const Tree reference = parse(tree_sitter_kobu_reference(), text);
  const Tree actual = parse(tree_sitter_kobu(), text);
  if (reference.hasError) {
    EXPECT_TRUE(actual.hasError) << what << ": accepted, but the previous parser rejected it\n--- text ---\n" << text;
  } else {
    EXPECT_EQ(actual.text, reference.text) << what << "\n--- text ---\n" << text;
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The input of every case of a corpus file: the text between a case's header
// (a name between two lines of "=") and the line of "-" below it.
std::vector<std::string> corpusInputs(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const auto isRule = [](const std::string& line, char c) {
    return line.size() >= 3 && line.find_first_not_of(c) == std::string::npos;
  };
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isRule(lines[i], '=')) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && !isRule(lines[j], '=')) ++j;
    std::string input;
    std::size_t k = j + 1;
    for (; k < lines.size() && !isRule(lines[k], '-'); ++k) input += lines[k] + '\n';
    inputs.push_back(input);
    i = k;
  }
  return inputs;
}

TEST(ParserEquivalence, CorpusCasesAndFuzzSeeds) {
  const std::filesystem::path root = KOBU_SOURCE_DIR;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "grammar/test/corpus")) {
    const std::vector<std::string> inputs = corpusInputs(readFile(entry.path()));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      expectSameTree(inputs[i], entry.path().filename().string() + " case " + std::to_string(i + 1));
    }
    count += inputs.size();
  }
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz/corpus")) {
    expectSameTree(readFile(entry.path()), entry.path().filename().string());
    ++count;
  }
  // Guards against reading nothing, should the folders move.
  EXPECT_GT(count, 50u);
}

// Small random documents built from every construct. Quoted environments
// nest, span lines and end in each way; their bodies, and the text after
// them, often begin like an end (".type", "@label", "#label"), so that a
// quote may read either way. `noise` is the chance, in percent, of a stray
// quote or a broken end, which makes most such documents invalid.
class DocumentGenerator {
 public:
  DocumentGenerator(unsigned seed, int noise) : random(seed), noise(noise) {}

  std::string document() {
    std::string text;
    if (chance(20)) text += ".include chapters/a.kob\n\n";
    if (chance(10)) text += "% a comment\n";
    text += ".Section " + line(2) + "\n";
    inTitle = false;
    if (chance(30)) text += "  label: sec-1\n";
    const int blocks = 1 + pick(3);
    for (int block = 0; block < blocks; ++block) {
      const int kind = pick(5);
      // A kobject stands apart from what precedes it by two blank lines.
      text += kind == 0 && block > 0 ? "\n\n" : "\n";
      switch (kind) {
        case 0:
          text += ".Theorem:\n" + paragraph("  ");
          break;
        case 1:
          text += ".quote:\n" + paragraph("  ");
          break;
        case 2:
          text += paragraph("") + "  key: \"value\".emph\n";
          break;
        default:
          text += paragraph("");
      }
    }
    return text;
  }

 private:
  std::string paragraph(const std::string& blockIndent) {
    indent = blockIndent;
    std::string text = indent + line(3);
    for (int lines = pick(3); lines > 0; --lines) text += lineBreak() + line(3);
    return text + pickOf(lineBreaks);
  }

  // A break within a paragraph; a title has none.
  std::string lineBreak() { return inTitle ? " " : pickOf(lineBreaks) + indent; }

  // Words and inline environments; quoted ones `depth` levels deep at most.
  // A line starts with a letter: a dot would make it an outer environment,
  // and "@", "#" or "." would make a body begin like an end.
  std::string line(int depth) {
    std::string text = pickOf(letterWords);
    for (int pieces = pick(4), i = 0; i < pieces; ++i) {
      text += pickOf(separators);
      text += piece(depth);
    }
    return text;
  }

  std::string piece(int depth) {
    switch (pick(depth > 0 ? 8 : 5)) {
      case 0:
      case 1:
        return pickOf(words);
      case 2:
        return "$" + pickOf(mathBodies) + (chance(20) ? lineBreak() + "2" : "") + "$";
      case 3:
        return "." + pickOf(shortTypes) + ":" + pickOf(shortBodies);
      case 4:
        return chance(noise) ? "\"" : pickOf(lookalikes);
      default:
        return quoted(depth - 1);
    }
  }

  std::string quoted(int depth) {
    std::string body = chance(30) ? pickOf(bodyStarts) : "";
    body += line(depth);
    if (chance(20)) body += lineBreak() + line(depth);
    const std::string end = chance(noise) ? pickOf(brokenEnds) : pickOf(ends);
    const std::string meta = end[0] == '.' && chance(30) ? pickOf(metas) : "";
    return "\"" + body + "\"" + end + meta;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(int percent) { return pick(100) < percent; }
  template <std::size_t N>
  std::string pickOf(const char* const (&options)[N]) {
    return options[pick(static_cast<int>(N))];
  }

  static constexpr const char* letterWords[] = {"word", "naïve", "e.g.", "x", "données"};
  static constexpr const char* words[] = {"word", "naïve", "e.g.", "x", "50%", "a.b", "données", "ok!", "@", "#"};
  static constexpr const char* separators[] = {" ", " ", " ", "", "  "};
  static constexpr const char* mathBodies[] = {"x^2", "a \" b", "q.emph:y", "1 +"};
  static constexpr const char* shortTypes[] = {"emph", "ref", "bo"};
  static constexpr const char* shortBodies[] = {"word", "naïve", "x-2", "a/b"};
  static constexpr const char* lookalikes[] = {".emph", "@sec-1", "#eq-2", ".a", ".éa", ".Ab", "@", "#", ".ref.x"};
  static constexpr const char* bodyStarts[] = {".a ", ".Ab", "@ ", "# ", ".é ", ". "};
  static constexpr const char* ends[] = {".emph", ".ref", "@sec-1", "#eq2", ".h2", ".éa", "#-", ".x_y"};
  static constexpr const char* brokenEnds[] = {".a", "@", "#", ".Ab", ". ", "", ".é"};
  static constexpr const char* metas[] = {".fig1", ".café", ".x-y", ". ", ".", ".2a"};
  static constexpr const char* lineBreaks[] = {"\n", "\n", "\r\n"};

  std::mt19937 random;
  int noise;
  bool inTitle = true;
  std::string indent;
};

TEST(ParserEquivalence, GeneratedDocuments) {
  for (const int noise : {0, 5, 30}) {
    for (unsigned seed = 0; seed < 1000; ++seed) {
      const std::string text = DocumentGenerator(seed, noise).document();
      expectSameTree(text, "noise " + std::to_string(noise) + ", seed " + std::to_string(seed));
    }
  }
}

}  // namespace
