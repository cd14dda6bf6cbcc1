// Every request of the analyzer on documents of one construct repeated far
// beyond what writers write (CI runs these under AddressSanitizer and
// UndefinedBehaviorSanitizer too): each must answer, and its answer must
// stay within the document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StressText.h"
#include "TestFiles.h"
#include "analyzer/KobuAnalyzer.h"
#include "base/utils.h"

namespace {

namespace fs = std::filesystem;

// The repetitions of each construct.
constexpr std::size_t scale = 100'000;

class StressTest : public testing::TestWithParam<StressText> {
 protected:
  static void SetUpTestSuite() {
    folder = new fs::path(writeTempFile("", "Kobfile").parent_path());
    std::ofstream(*folder / "doc.kob") << ".Section S\n";
    std::ofstream(*folder / "part1.kob") << ".Section Included\n  label: s1\n";
    analyzer = new KobuAnalyzer();
    analyzer->setDialect(KOBU_SOURCE_DIR "/dialects/default.yaml");
    analyzer->loadWorkspace(utils::pathToUri(*folder));
    analyzer->setTokenTypes({"keyword", "string", "property", "comment", "enum", "number", "type", "operator"});
  }
  static void TearDownTestSuite() {
    delete analyzer;
    delete folder;
  }

  static TextDocumentIdentifier document() { return TextDocumentIdentifier(utils::pathToUri(*folder / "doc.kob")); }

  static inline fs::path* folder = nullptr;
  static inline KobuAnalyzer* analyzer = nullptr;
};

struct Lines {
  explicit Lines(const std::string& text) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lengths.push_back(static_cast<uint32_t>(end - start));
    lengths.push_back(static_cast<uint32_t>(text.size() - start));
  }
  // Whether the position lies within the text (the texts are ASCII).
  bool holds(const Position& position, uint32_t past = 0) const {
    return position.line < lengths.size() && position.character <= lengths[position.line] + past;
  }
  bool holds(const Range& range) const { return holds(range.start) && holds(range.end); }

  std::vector<uint32_t> lengths;
};

TEST_P(StressTest, EveryRequestAnswersWithinTheDocument) {
  const std::string text = GetParam().make(scale);
  const Lines lines(text);
  std::string changed = text;
  analyzer->documentDidChange(document(), changed);

  for (const Diagnostic& diagnostic : analyzer->diagnose(document())) {
    // A syntax error at the end of a line covers the character past it.
    ASSERT_TRUE(lines.holds(diagnostic.range.start) && lines.holds(diagnostic.range.end, 1))
        << diagnostic.message << " " << diagnostic.range.start.line << ":" << diagnostic.range.start.character << "-"
        << diagnostic.range.end.line << ":" << diagnostic.range.end.character << " of " << lines.lengths.size();
  }
  const std::vector<uint32_t> tokens = analyzer->semanticTokens(document());
  ASSERT_EQ(tokens.size() % 5, 0u);
  Position at(0, 0);
  for (std::size_t i = 0; i < tokens.size(); i += 5) {
    at = tokens[i] == 0 ? Position(at.line, at.character + tokens[i + 1]) : Position(at.line + tokens[i], tokens[i + 1]);
    ASSERT_TRUE(lines.holds(Position(at.line, at.character + tokens[i + 2]))) << "token " << i / 5;
  }
  for (const FoldingRange& range : analyzer->foldingRanges(document())) {
    ASSERT_LE(range.start_line, range.end_line);
    ASSERT_LT(range.end_line, lines.lengths.size());
  }

  // The first lines of the body, the middle of the text, its last line, and
  // places past each.
  const uint32_t last = static_cast<uint32_t>(lines.lengths.size() - 1);
  const uint32_t longest = *std::max_element(lines.lengths.begin(), lines.lengths.end());
  for (const Position& place : {Position(0, 1), Position(2, 3), Position(2, longest / 2), Position(last / 2, 2),
                                Position(last, 0), Position(last + 5, 2), Position(2, longest + 5)}) {
    SCOPED_TRACE(testing::Message() << place.line << ":" << place.character);
    analyzer->hover(TextDocumentPositionParams(document(), place));
    try {
      const Location definition = analyzer->goToDefinition(DefinitionParams(document(), place));
      if (definition.uri == document().uri) {
        EXPECT_TRUE(lines.holds(definition.range));
      }
    } catch (const fs::filesystem_error&) {
      // An include of a file that does not exist.
    }
    for (const Location& location : analyzer->references(ReferenceParams(document(), place, true))) {
      if (location.uri == document().uri) {
        EXPECT_TRUE(lines.holds(location.range));
      }
    }
    const WorkspaceEdit edit = analyzer->rename(RenameParams(document(), place, "renamed"));
    if (const auto here = edit.changes.find(document().uri); here != edit.changes.end()) {
      for (const TextEdit& change : here->second) EXPECT_TRUE(lines.holds(change.range));
    }
    for (const char* trigger : {".", ":", "#", "@"}) {
      analyzer->complete(
          CompletionParams(document(), place, CompletionContext(CompletionTriggerKind::TriggerCharacter, trigger)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Constructs, StressTest, testing::ValuesIn(stress::texts()),
                         [](const testing::TestParamInfo<StressText>& info) { return info.param.name; });

// A document of 20 MB: its sections, references and labels all answered.
TEST_F(StressTest, ATwentyMegabyteDocumentIsAnswered) {
  const StressText& sections = stress::texts()[3];
  ASSERT_STREQ(sections.name, "Sections");
  std::string text = sections.make(500'000);
  ASSERT_GE(text.size(), 20'000'000u);
  const std::size_t middleLine = std::count(text.begin(), text.begin() + text.size() / 2, '\n');
  analyzer->documentDidChange(document(), text);
  EXPECT_TRUE(analyzer->diagnose(document()).empty());
  // A reference near the middle finds its label, and the label its uses.
  const uint32_t reference = static_cast<uint32_t>(middleLine - middleLine % 6 + 3);
  const Location definition = analyzer->goToDefinition(DefinitionParams(document(), Position(reference, 9)));
  EXPECT_EQ(definition.range.start.line, reference - 2);
  EXPECT_EQ(analyzer->references(ReferenceParams(document(), Position(reference - 2, 10), true)).size(), 2u);
}

}  // namespace
