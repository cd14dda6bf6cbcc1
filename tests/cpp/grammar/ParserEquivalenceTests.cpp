// Today's parser is held to the trees of the parser compiled into the tests
// from tests/cpp/grammar/reference, on the corpus cases, the fuzzing seeds and
// generated documents: every node, anonymous ones included, with its type and
// its byte and point range. The reference carried a grammar conflict to decide
// what a quote begins, which today's scanner decides, and hid comment lines
// inside the line-structure tokens, where today each is a node of its own.
// So the comparison leaves out the `comment` nodes and expects one change of
// range, which `Layout` states.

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

// The comment lines of a text and the blank space around them. The reference
// let the token of a line break take in the comment lines below it, so a
// node could end after them; today a node ends where the first comment line
// of the blank space and comment lines that end it starts, and the comment
// lines follow it. Comment lines inside a fragile body are part of its
// verbatim text, and the root spans the whole text in both.
class Layout {
 public:
  Layout(const std::string& text, const std::vector<std::pair<uint32_t, uint32_t>>& verbatim)
      : layout(text.size(), false) {
    lineStarts.push_back(0);
    for (uint32_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') lineStarts.push_back(i + 1);
    }
    const auto isVerbatim = [&](uint32_t at) {
      return std::any_of(verbatim.begin(), verbatim.end(),
                         [&](const auto& range) { return range.first <= at && at < range.second; });
    };
    for (const uint32_t start : lineStarts) {
      if (start < text.size() && text[start] == '%' && !isVerbatim(start)) {
        const std::size_t lineEnd = text.find('\n', start);
        const uint32_t end = lineEnd == std::string::npos ? static_cast<uint32_t>(text.size())
                                                          : static_cast<uint32_t>(lineEnd + 1);
        commentLines.emplace_back(start, end);
        commentStarts.push_back(start);
        std::fill(layout.begin() + start, layout.begin() + end, true);
      }
    }
    for (uint32_t i = 0; i < text.size(); ++i) {
      layout[i] = layout[i] || ((text[i] == ' ' || text[i] == '\r' || text[i] == '\n') && !isVerbatim(i));
    }
  }

  uint32_t endToday(uint32_t start, uint32_t end) const {
    uint32_t content = end;
    while (content > start && layout[content - 1]) --content;
    const auto comment = std::lower_bound(commentStarts.begin(), commentStarts.end(), content);
    return comment != commentStarts.end() && *comment < end ? *comment : end;
  }

  // Each comment line with its line break.
  const std::vector<std::pair<uint32_t, uint32_t>>& comments() const { return commentLines; }

  TSPoint point(uint32_t byte) const {
    const auto line = std::upper_bound(lineStarts.begin(), lineStarts.end(), byte) - 1;
    return {static_cast<uint32_t>(line - lineStarts.begin()), byte - *line};
  }

 private:
  std::vector<bool> layout;
  std::vector<uint32_t> lineStarts;
  std::vector<uint32_t> commentStarts;
  std::vector<std::pair<uint32_t, uint32_t>> commentLines;
};

struct Tree {
  std::string text;
  bool hasError = false;
  // The comment nodes (today) or lines (reference), as byte ranges.
  std::vector<std::pair<uint32_t, uint32_t>> comments;
};

// A reference tree is rendered with the ends it has today (`layout`), and a
// tree of today without its comment lines (no `layout`).
void render(TSTreeCursor& cursor, const Layout* layout, bool root, Tree& out) {
  const TSNode node = ts_tree_cursor_current_node(&cursor);
  const uint32_t startByte = ts_node_start_byte(node);
  uint32_t endByte = ts_node_end_byte(node);
  TSPoint end = ts_node_end_point(node);
  if (layout && !root) {
    endByte = layout->endToday(startByte, endByte);
    end = layout->point(endByte);
  }
  const TSPoint start = ts_node_start_point(node);
  std::string& text = out.text;
  text += '(';
  if (ts_node_is_missing(node)) text += "MISSING ";
  if (const char* field = ts_tree_cursor_current_field_name(&cursor)) text += std::string(field) + ": ";
  text += ts_node_is_named(node) ? ts_node_type(node) : '\'' + std::string(ts_node_type(node)) + '\'';
  text += ' ' + std::to_string(startByte) + '-' + std::to_string(endByte) + " [" + std::to_string(start.row) + ':' +
         std::to_string(start.column) + '-' + std::to_string(end.row) + ':' + std::to_string(end.column) + ']';
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      const TSNode child = ts_tree_cursor_current_node(&cursor);
      if (!layout && std::string(ts_node_type(child)) == "comment") {
        out.comments.emplace_back(ts_node_start_byte(child), ts_node_end_byte(child));
        continue;
      }
      text += ' ';
      render(cursor, layout, false, out);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
    ts_tree_cursor_goto_parent(&cursor);
  }
  text += ')';
}

// The ranges of the fragile bodies in a tree.
void collectVerbatim(TSNode node, std::vector<std::pair<uint32_t, uint32_t>>& out) {
  if (std::string(ts_node_type(node)) == "fragile_outer_environment_body") {
    out.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node));
  }
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) collectVerbatim(ts_node_child(node, i), out);
}

Tree rendered(const TSTree* tree, const Layout* layout) {
  const TSNode root = ts_tree_root_node(tree);
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  Tree result;
  render(cursor, layout, true, result);
  ts_tree_cursor_delete(&cursor);
  result.hasError = ts_node_has_error(root);
  if (layout) result.comments = layout->comments();
  std::sort(result.comments.begin(), result.comments.end());
  return result;
}

using Parser = std::unique_ptr<TSParser, decltype(&ts_parser_delete)>;
using ParsedTree = std::unique_ptr<TSTree, decltype(&ts_tree_delete)>;

Parser newParser(const TSLanguage* language) {
  Parser parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), language);
  return parser;
}

ParsedTree parseWith(TSParser* parser, const TSTree* previous, const std::string& text) {
  return ParsedTree(ts_parser_parse_string(parser, previous, text.data(), static_cast<uint32_t>(text.size())),
                    ts_tree_delete);
}

Tree parse(bool reference, const std::string& text) {
  const Parser parser = newParser(reference ? tree_sitter_kobu_reference() : tree_sitter_kobu());
  const ParsedTree tree = parseWith(parser.get(), nullptr, text);
  if (!reference) return rendered(tree.get(), nullptr);
  std::vector<std::pair<uint32_t, uint32_t>> verbatim;
  collectVerbatim(ts_tree_root_node(tree.get()), verbatim);
  const Layout layout(text, verbatim);
  return rendered(tree.get(), &layout);
}

// Both parsers give the same tree for a text the previous one accepted, and
// today's has a comment node for each comment line. One it rejected may be
// recovered from differently, since the two parse tables differ, but stays
// rejected if it is known to be invalid.
void expectSameTree(const std::string& text, const std::string& what, bool invalid = true) {
  const Tree reference = parse(true, text);
  const Tree actual = parse(false, text);
  if (reference.hasError) {
    if (!invalid) return;
    EXPECT_TRUE(actual.hasError) << what << ": accepted, but the previous parser rejected it\n--- text ---\n" << text;
  } else {
    EXPECT_EQ(actual.text, reference.text) << what << "\n--- text ---\n" << text;
    // Every comment line is a node of its own, line break included.
    EXPECT_EQ(actual.comments, reference.comments) << what << "\n--- text ---\n" << text;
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
// quote may read either way. Blocks nest up to three levels deep, and half of
// the documents get comment lines at random places; some hold further parts
// and includes. `noise` is the chance, in percent, of a stray quote, a broken
// end, a kobject type that is no name or a heading after one blank line, each
// of which makes the document invalid.
class DocumentGenerator {
 public:
  DocumentGenerator(unsigned seed, int noise) : random(seed), noise(noise) {}

  // Whether the last document was broken on purpose; all others are valid.
  bool wasBroken() const { return broken; }

  std::string document() {
    std::string text;
    if (chance(20)) text += ".include chapters/a.kob\n\n";
    text += part();
    text = chance(50) ? withComments(text) : text;
    // Further parts and includes. A heading stands after two blank lines or
    // more, an include after one or more; a heading after one is broken.
    for (int more = chance(40) ? 1 + pick(3) : 0; more > 0; --more) {
      if (text.back() != '\n') text += "\n";
      const bool include = chance(30);
      if (include) {
        text += pickOf(includeBreaks);
      } else {
        text += breakHere() ? "\n" : pickOf(headingBreaks);
      }
      const std::string next = include ? std::string(".include chapters/b.kob\n") : part();
      text += chance(50) ? withComments(next) : next;
    }
    if (chance(20)) text += pickOf(includeBreaks) + pickOf(lineBreaks);
    return text;
  }

 private:
  std::string part() {
    inTitle = true;
    std::string text = "." + pickOf(partTypes) + " " + line(2) + "\n";
    inTitle = false;
    if (chance(30)) text += "  label: sec-1\n";
    const int blocks = 1 + pick(3);
    for (int block = 0, previous = -1; block < blocks; ++block) {
      const int kind = pick(8);
      // A kobject stands apart from its neighbours by two blank lines.
      const auto isKobject = [](int k) { return k == 0 || k == 7; };
      text += block > 0 && (isKobject(kind) || isKobject(previous)) ? "\n\n" : "\n";
      previous = kind;
      switch (kind) {
        case 0:
          text += kobjectHeader() + header("") + paragraph("  ");
          break;
        case 1:
          text += ".quote:\n" + header("") + paragraph("  ");
          break;
        case 2:
          text += paragraph("") + "  key: \"value\".emph\n";
          break;
        case 3:
          text += "!code:\n" + header("") + fragileBody();
          break;
        case 4:
          // An indented paragraph after a blank line is an implicit environment.
          text += paragraph("") + "\n" + paragraph("  ");
          break;
        case 5:
          text += paragraph("");
          break;
        case 6:
          text += paragraph("") + "\n" + paragraph("  ") + "\n" + paragraph("    ");
          break;
        default:
          text += kobjectHeader() + header("") + "  .quote:\n" + header("  ") + paragraph("    ");
      }
    }
    return text;
  }

  std::string paragraph(const std::string& blockIndent) {
    indent = blockIndent;
    std::string text = indent + line(3);
    for (int lines = pick(3); lines > 0; --lines) text += lineBreak() + line(3);
    return text + pickOf(lineBreaks);
  }

  std::string kobjectHeader() { return "." + (breakHere() ? "Def_x" : pickOf(kobjectTypes)) + ":\n"; }

  // What stands between the header of an environment indented by `outer` and
  // its body.
  std::string header(const std::string& outer) { return chance(50) ? "\n" : outer + "  label: x\n\n"; }

  // Verbatim lines: indented further, less indented right after a line, and
  // blank lines that do not end it.
  std::string fragileBody() {
    std::string text = "  x = \"1\" % .emph:y" + pickOf(lineBreaks);
    for (int lines = pick(4); lines > 0; --lines) text += pickOf(verbatimLines);
    return text;
  }

  // Comment lines before some of the lines and at the end. They may stand
  // anywhere and change nothing but where they are; in a fragile body they
  // are its text.
  std::string withComments(const std::string& text) {
    std::string out;
    for (std::size_t at = 0;;) {
      for (int count = chance(15) ? 1 + pick(2) : 0; count > 0; --count) out += pickOf(comments) + pickOf(lineBreaks);
      if (at == text.size()) break;
      const std::size_t lineEnd = text.find('\n', at);
      const std::size_t next = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
      out += text.substr(at, next - at);
      at = next;
    }
    if (chance(10) && !out.empty() && out.back() == '\n') out += pickOf(comments);
    return out;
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
        return "$" + pickOf(mathBodies) + (chance(20) ? lineBreak() + "2" : "") + (chance(10) ? lineBreak() : "") + "$";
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
  static constexpr const char* includeBreaks[] = {"\n", "\n\n", "\r\n"};
  static constexpr const char* headingBreaks[] = {"\n\n", "\n\n\n", "\r\n\r\n"};
  static constexpr const char* verbatimLines[] = {"    deeper\n", "less\n", "\n  after a blank line\n",
                                                  "% right after a line\n", "  \"q\".emph\r\n"};
  static constexpr const char* comments[] = {"% note", "%", "%% twice", "% .Section Not a heading", "%   label: x",
                                             "% \"q\".emph $x$ .emph:w"};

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
        EXPECT_FALSE(parse(false, text).hasError) << what << ": rejected\n--- text ---\n" << text;
      }
      expectSameTree(text, what, generator.wasBroken());
    }
  }
}

TSPoint pointAt(const std::string& text, std::size_t byte) {
  const std::size_t lineStart = text.rfind('\n', byte == 0 ? 0 : byte - 1);
  const bool firstLine = byte == 0 || lineStart == std::string::npos;
  return TSPoint{static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<long>(byte), '\n')),
                 static_cast<uint32_t>(firstLine ? byte : byte - lineStart - 1)};
}

// Replaces `removed` bytes at `at` with `inserted`, in the text and, as an
// editor does, in the tree, which it then parses again from the edited tree.
void editAndReparse(TSParser* parser, ParsedTree& tree, std::string& text, std::size_t at, std::size_t removed,
                    const std::string& inserted) {
  const TSPoint start = pointAt(text, at);
  const TSPoint oldEnd = pointAt(text, at + removed);
  text = text.substr(0, at) + inserted + text.substr(at + removed);
  const TSInputEdit edit{static_cast<uint32_t>(at),          static_cast<uint32_t>(at + removed),
                         static_cast<uint32_t>(at + inserted.size()), start,
                         oldEnd,                               pointAt(text, at + inserted.size())};
  ts_tree_edit(tree.get(), &edit);
  tree = parseWith(parser, tree.get(), text);
}

// Editors reparse a changed text from its previous tree, which reuses the
// tokens, scanner states included, that the change leaves alone, and the
// blocks they make up. Such a reparse gives the tree of a parse from scratch,
// here after edits that add, remove and change comment lines, includes,
// headings and the blank lines and indentation around them; where the text
// has become invalid, it may recover differently but still reports an error.
TEST(ParserEquivalence, ReparsesAfterEditsGiveTheTreesOfParsesFromScratch) {
  static constexpr const char* insertions[] = {"% added\n",        "%", "\n", "  ", "\r\n", ".include b.kob\n",
                                               ".Chapter Added\n\n"};
  const Parser parser = newParser(tree_sitter_kobu());
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::string text = DocumentGenerator(seed, 0).document();
    std::mt19937 random(seed);
    ParsedTree tree = parseWith(parser.get(), nullptr, text);
    for (int step = 0; step < 6; ++step) {
      // An edit at the start of a line: an insertion, or the removal of a line.
      std::vector<std::size_t> lineStarts{0};
      for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\n') lineStarts.push_back(i + 1);
      }
      const std::size_t at = lineStarts[std::uniform_int_distribution<std::size_t>(0, lineStarts.size() - 1)(random)];
      const int kind = std::uniform_int_distribution<int>(0, static_cast<int>(std::size(insertions)))(random);
      std::string inserted;
      std::size_t removed = 0;
      if (kind < static_cast<int>(std::size(insertions))) {
        inserted = insertions[kind];
      } else {
        const std::size_t lineEnd = text.find('\n', at);
        removed = (lineEnd == std::string::npos ? text.size() : lineEnd + 1) - at;
      }
      const std::string before = text;
      editAndReparse(parser.get(), tree, text, at, removed, inserted);
      const Tree reparsed = rendered(tree.get(), nullptr);
      const Tree fresh = parse(false, text);
      const std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step) +
                               "\n--- before ---\n" + before + "\n--- after ---\n" + text;
      if (fresh.hasError) {
        ASSERT_TRUE(reparsed.hasError) << what;
      } else {
        ASSERT_EQ(reparsed.text, fresh.text) << what;
        ASSERT_EQ(reparsed.comments, fresh.comments) << what;
      }
    }
  }
}

// Edits where a token's reading depends on what lies past it: the blank lines
// before an include or heading, or at the end of the text, and indentation,
// also deeper than the levels the scanner's state holds. Each edit replaces the
// first occurrence of `from` by `to`.
TEST(ParserEquivalence, ReparsesAroundPartEndsAndIndentationGiveTheTreesOfParsesFromScratch) {
  const std::string parts =
      ".Section One\n  label: a\n\nText of one.\n\n\n.Theorem:\n  label: t\n\n  Statement.\n\n\n"
      ".Section Two\n\nText of two.\n\n.include c.kob\n\n\n.Section Three\n\nLast.\n";
  std::string deep = ".Section Deep\n\nTop.\n";
  for (int level = 1; level <= 131; ++level) {
    deep += "\n" + std::string(2 * static_cast<std::size_t>(level), ' ') + "Level " + std::to_string(level) + ".\n";
  }
  const struct {
    const char* what;
    const std::string& text;
    std::string from;
    std::string to;
  } cases[] = {
      {"include moved right below a line", parts, "two.\n\n.include", "two.\n.include"},
      {"blank line added before an include", parts, "two.\n\n.include", "two.\n\n\n.include"},
      {"blank line removed before a heading below an include", parts, "kob\n\n\n.Section", "kob\n\n.Section"},
      {"heading moved right below an include", parts, "kob\n\n\n.Section", "kob\n.Section"},
      {"include removed", parts, ".include c.kob\n", ""},
      {"include added below one", parts, ".include c.kob\n", ".include c.kob\n.include d.kob\n"},
      {"include broken", parts, ".include c", ".includ c"},
      {"heading loses its space", parts, ".Section Two", ".SectionTwo"},
      {"heading becomes a kobject", parts, ".Section Two\n", ".Section:\n"},
      {"kobject becomes a heading", parts, ".Theorem:\n", ".Theorem T\n"},
      {"blank line removed before a heading", parts, "Statement.\n\n\n", "Statement.\n\n"},
      {"last blank line before a heading removed", parts, "Statement.\n\n\n", "Statement.\n"},
      {"kobject added before a heading", parts, "Statement.\n\n\n", "Statement.\n\n\n.Theorem:\n\n  More.\n\n\n"},
      {"blank lines added at the end", parts, "Last.\n", "Last.\n\n\n"},
      {"part added at the end", parts, "Last.\n", "Last.\n\n\n.Section Four\n\nMore.\n"},
      {"meta block line indented further", parts, "  label: a", "    label: a"},
      {"meta block line unindented", parts, "  label: a", "label: a"},
      {"kobject body unindented", parts, "  Statement.", "Statement."},
      {"deep line unindented", deep, "\n" + std::string(258, ' ') + "Level 129", "\n" + std::string(256, ' ') + "Level 129"},
      {"deep line indented further", deep, "\n" + std::string(252, ' ') + "Level 126", "\n" + std::string(254, ' ') + "Level 126"},
      {"deep line removed", deep, "\n" + std::string(256, ' ') + "Level 128.\n", ""},
      {"deepest line edited", deep, "Level 131", "Level 131 x"},
      {"line added deeper than all", deep, "Level 131.\n", "Level 131.\n\n" + std::string(270, ' ') + "Deeper.\n"},
      {"top line unindented below deep lines", deep, "\n  Level 1.\n", "\nLevel 1.\n"},
  };
  const Parser parser = newParser(tree_sitter_kobu());
  for (const auto& edit : cases) {
    std::string text = edit.text;
    ParsedTree tree = parseWith(parser.get(), nullptr, text);
    const std::size_t at = text.find(edit.from);
    ASSERT_NE(at, std::string::npos) << edit.what;
    editAndReparse(parser.get(), tree, text, at, edit.from.size(), edit.to);
    const Tree reparsed = rendered(tree.get(), nullptr);
    const Tree fresh = parse(false, text);
    EXPECT_EQ(reparsed.text, fresh.text) << edit.what;
    EXPECT_EQ(reparsed.hasError, fresh.hasError) << edit.what;
    EXPECT_EQ(reparsed.comments, fresh.comments) << edit.what;
  }
}

}  // namespace
