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

// Both parsers give the same tree for a text the previous one accepted. One
// it rejected may be recovered from differently, since the two parse tables
// differ, but stays rejected if it is known to be invalid.
void expectSameTree(const std::string& text, const std::string& what, bool invalid = true) {
  const Tree reference = parse(tree_sitter_kobu_reference(), text);
  const Tree actual = parse(tree_sitter_kobu(), text);
  if (reference.hasError) {
    if (!invalid) return;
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

struct CorpusCase {
  std::string input;
  bool invalid = false;  // marked ":error"
};

// Every case of a corpus file: a header (a name and attributes between two
// lines of "="), the input, a line of "-" and the expected tree.
std::vector<CorpusCase> corpusCases(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const auto isRule = [](const std::string& line, char c) {
    return line.size() >= 3 && line.find_first_not_of(c) == std::string::npos;
  };
  std::vector<CorpusCase> cases;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isRule(lines[i], '=')) continue;
    CorpusCase corpusCase;
    std::size_t j = i + 1;
    for (; j < lines.size() && !isRule(lines[j], '='); ++j) corpusCase.invalid |= lines[j] == ":error";
    std::size_t k = j + 1;
    for (; k < lines.size() && !isRule(lines[k], '-'); ++k) corpusCase.input += lines[k] + '\n';
    cases.push_back(corpusCase);
    i = k;
  }
  return cases;
}

TEST(ParserEquivalence, CorpusCasesAndFuzzSeeds) {
  const std::filesystem::path root = KOBU_SOURCE_DIR;
  for (const auto& entry : std::filesystem::directory_iterator(root / "grammar/test/corpus")) {
    const std::vector<CorpusCase> cases = corpusCases(readFile(entry.path()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      expectSameTree(cases[i].input, entry.path().filename().string() + " case " + std::to_string(i + 1),
                     cases[i].invalid);
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz/corpus")) {
    expectSameTree(readFile(entry.path()), entry.path().filename().string());
  }
}

// Small random documents built from every construct. Quoted environments
// nest, span lines and end in each way; their bodies, and the text after
// them, often begin like an end (".type", "@label", "#label"), so that a
// quote may read either way. `noise` is the chance, in percent, of a stray
// quote, a broken end or a kobject type that is no name, each of which makes
// the document invalid.
class DocumentGenerator {
 public:
  DocumentGenerator(unsigned seed, int noise) : random(seed), noise(noise) {}

  // Whether the last document was broken on purpose; all others are valid.
  bool wasBroken() const { return broken; }

  std::string document() {
    std::string text;
    if (chance(20)) text += ".include chapters/a.kob\n\n";
    if (chance(10)) text += "% a comment\n";
    text += "." + pickOf(partTypes) + " " + line(2) + "\n";
    inTitle = false;
    if (chance(30)) text += "  label: sec-1\n";
    const int blocks = 1 + pick(3);
    for (int block = 0, previous = -1; block < blocks; ++block) {
      const int kind = pick(5);
      // A kobject stands apart from its neighbours by two blank lines.
      text += block > 0 && (kind == 0 || previous == 0) ? "\n\n" : "\n";
      previous = kind;
      switch (kind) {
        case 0:
          text += "." + (breakHere() ? "Def_x" : pickOf(kobjectTypes)) + ":\n" + header() + paragraph("  ");
          break;
        case 1:
          text += ".quote:\n" + header() + paragraph("  ");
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

  // What stands between an environment's header and its body.
  std::string header() { return chance(50) ? "\n" : "  label: x\n\n"; }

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
        return breakHere() ? "\"" : pickOf(lookalikes);
      default:
        return quoted(depth - 1);
    }
  }

  std::string quoted(int depth) {
    std::string body = chance(30) ? pickOf(bodyStarts) : "";
    body += line(depth);
    if (chance(20)) body += lineBreak() + line(depth);
    const std::string end = breakHere() ? pickOf(brokenEnds) : pickOf(ends);
    const std::string meta = end[0] == '.' && chance(30) ? pickOf(metas) : "";
    return "\"" + body + "\"" + end + meta;
  }

  // Whether to break the document here; it is then invalid.
  bool breakHere() {
    const bool breaking = chance(noise);
    broken = broken || breaking;
    return breaking;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(int percent) { return pick(100) < percent; }
  template <std::size_t N>
  std::string pickOf(const char* const (&options)[N]) {
    return options[pick(static_cast<int>(N))];
  }

  static constexpr const char* partTypes[] = {"Section", "S", "Étude", "ChapterÀ"};
  static constexpr const char* kobjectTypes[] = {"Theorem", "Déf", "Q"};
  static constexpr const char* letterWords[] = {"word", "naïve", "e.g.", "x", "données"};
  static constexpr const char* words[] = {"word", "naïve", "e.g.", "x", "50%", "a.b", "données", "ok!", "@", "#"};
  static constexpr const char* separators[] = {" ", " ", " ", "", "  "};
  static constexpr const char* mathBodies[] = {"x^2", "a \" b", "q.emph:y", "1 +"};
  static constexpr const char* shortTypes[] = {"emph", "ref", "bo"};
  static constexpr const char* shortBodies[] = {"word", "naïve", "x-2", "a/b"};
  static constexpr const char* lookalikes[] = {".emph", "@sec-1", "#eq-2", ".a", ".éa", ".Ab", "@", "#", ".ref.x", "%"};
  static constexpr const char* bodyStarts[] = {".a ", ".Ab", "@ ", "# ", ".é ", ". ", ".Éa"};
  static constexpr const char* ends[] = {".emph", ".ref", "@sec-1", "#eq2", ".h2", ".éa", "#-", ".x_y"};
  static constexpr const char* brokenEnds[] = {".a", "@", "#", ".Ab", ". ", "", ".é", ".Éa"};
  static constexpr const char* metas[] = {".fig1", ".café", ".x-y", ". ", ".", ".2a"};
  static constexpr const char* lineBreaks[] = {"\n", "\n", "\r\n"};

  std::mt19937 random;
  int noise;
  bool broken = false;
  bool inTitle = true;
  std::string indent;
};

// Every document that was not broken on purpose is valid, including those
// whose quotes the previous parser could not pair: it kept only a few
// readings of a paragraph at once and lost the right one when many quotes
// stood open together.
TEST(ParserEquivalence, GeneratedDocuments) {
  for (const int noise : {0, 5, 30}) {
    for (unsigned seed = 0; seed < 1000; ++seed) {
      DocumentGenerator generator(seed, noise);
      const std::string text = generator.document();
      const std::string what = "noise " + std::to_string(noise) + ", seed " + std::to_string(seed);
      if (!generator.wasBroken()) {
        EXPECT_FALSE(parse(tree_sitter_kobu(), text).hasError) << what << ": rejected\n--- text ---\n" << text;
      }
      expectSameTree(text, what, generator.wasBroken());
    }
  }
}

}  // namespace
