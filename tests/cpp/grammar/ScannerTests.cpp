// Scanner decisions that the corpus tests cannot show: independence from the
// process's locale, and indentation deeper than the scanner's state can hold;
// and the depth of the tree of a long line.

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <clocale>
#include <memory>
#include <ostream>
#include <string>

extern "C" const TSLanguage* tree_sitter_kobu();

namespace {

struct Parsed {
  std::string sexp;
  bool hasError = false;
};

Parsed parse(const std::string& text) {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), tree_sitter_kobu());
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())), ts_tree_delete);
  const TSNode root = ts_tree_root_node(tree.get());
  char* sexp = ts_node_string(root);
  Parsed parsed{sexp, ts_node_has_error(root)};
  free(sexp);
  return parsed;
}

// Byte range of the first node of the given type, depth first.
std::pair<uint32_t, uint32_t> firstNodeRange(const std::string& text, const char* type) {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), tree_sitter_kobu());
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())), ts_tree_delete);
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree.get()));
  std::pair<uint32_t, uint32_t> range{0, 0};
  for (bool more = true; more;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (std::string(ts_node_type(node)) == type) {
      range = {ts_node_start_byte(node), ts_node_end_byte(node)};
      break;
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        more = false;
        break;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
  return range;
}

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : previous(std::setlocale(LC_ALL, nullptr)) {
    ok = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }
  bool ok = false;

 private:
  std::string previous;
};

struct LocaleCase {
  const char* name;
  const char* text;
  bool hasError;
};

std::ostream& operator<<(std::ostream& out, const LocaleCase& c) { return out << c.name; }

class ScannerLocaleTest : public testing::TestWithParam<LocaleCase> {};

// Letters above ASCII are classified alike in the C locale (the CLI's) and in
// a UTF-8 locale (an editor host's).
TEST_P(ScannerLocaleTest, TreesDoNotDependOnTheProcessLocale) {
  const LocaleCase& c = GetParam();
  Parsed inC;
  Parsed inUtf8;
  {
    ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok);
    inC = parse(c.text);
  }
  {
    ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.ok);
    inUtf8 = parse(c.text);
  }
  EXPECT_EQ(inC.sexp, inUtf8.sexp);
  EXPECT_EQ(inC.hasError, c.hasError) << inC.sexp;
}

INSTANTIATE_TEST_SUITE_P(
    NonAsciiLetters, ScannerLocaleTest,
    testing::Values(LocaleCase{"OperatorWithAccentedLetterIsNotText", ".S A\n\nx .naïve:y z\n", true},
                    LocaleCase{"MetaRunsOverAccentedLetters", ".S A\n\n\"t\".ref.café\n", false},
                    LocaleCase{"ShortInnerBodyWithAccentedLetters", ".S A\n\nsee .ref:café-2 now\n", false}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

TEST(ScannerTest, MetaCoversAccentedLettersInEveryLocale) {
  const std::string text = ".S A\n\n\"t\".ref.café\n";
  for (const char* name : {"C", "C.UTF-8"}) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok);
    const auto [start, end] = firstNodeRange(text, "verbose_inner_environment_meta");
    EXPECT_EQ(text.substr(start, end - start), ".café") << name;
  }
}

// Levels beyond what two bytes of state hold stop at the deepest level; the
// rest of the indentation stays in front of the text.
TEST(ScannerTest, IndentationDeeperThanTheStateHoldsParses) {
  const std::string text = ".S A\n\npara\n\n" + std::string(300, ' ') + "deep\n\nback\n";
  const Parsed parsed = parse(text);
  EXPECT_FALSE(parsed.hasError) << parsed.sexp;
  std::size_t levels = 0;
  for (std::size_t at = parsed.sexp.find("implicit_outer_environment"); at != std::string::npos;
       at = parsed.sexp.find("implicit_outer_environment", at + 1)) {
    ++levels;
  }
  EXPECT_EQ(levels, 127u);
}

// The pieces of a line hang from a balanced repetition, not from a chain of
// hidden nodes as deep as the line is long, which code that walks the tree
// recursively, the runtime's printing included, could not go down.
TEST(ScannerTest, ALineOfManyPiecesPrints) {
  std::string text = ".S A\n\nA";
  for (int i = 0; i < 100000; ++i) text += " .emph:w";
  const Parsed parsed = parse(text + "\n");
  EXPECT_FALSE(parsed.hasError);
  EXPECT_NE(parsed.sexp.find("(short_inner_environment (short_inner_environment_type)"), std::string::npos);
}

}  // namespace
