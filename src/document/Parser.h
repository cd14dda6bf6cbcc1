#pragma once

#include <tree_sitter/api.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/NodeQuery.h"
#include "base/TSHandles.h"
#include "document/MetaContext.h"

// The Kobu and YAML parsers and the query that finds meta blocks. A parser
// serves one thread at a time: each thread that parses holds its own. A parse
// starts from scratch unless it is handed the edited tree of an earlier text;
// callers own the results.
class Parser {
 public:
  // How many times slower than a plain build this one runs (under the
  // sanitizers): time budgets stretch by as much.
#ifdef KOBU_TIME_SCALE
  static constexpr int timeScale = KOBU_TIME_SCALE;
#else
  static constexpr int timeScale = 1;
#endif
  explicit Parser(uint64_t budgetBase = defaultBudgetBase, uint64_t budgetPerByte = defaultBudgetPerByte,
                  std::chrono::nanoseconds timeBase = defaultTimeBase,
                  std::chrono::nanoseconds timePerByte = defaultTimePerByte);

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() = default;

  // A Kobu text whose error recovery would take far more work than its size
  // warrants; the runtime's recovery can grow faster than the text.
  class OverBudget : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  // The budget of a Kobu parse, in checks of the runtime (one per hundred
  // operations): a base plus so many per byte. The constructs that cost the
  // runtime most (bench/StressBench) take at most a thirtieth of a check per
  // byte, so only a text whose recovery runs away reaches the budget.
  static constexpr uint64_t defaultBudgetBase = 20'000;
  static constexpr uint64_t defaultBudgetPerByte = 1;
  // The time a Kobu parse may take, a base plus so much per byte. Some
  // broken texts cost the runtime's recovery work that grows with all it has
  // skipped at each of few steps, which no count of steps sees: a few lines
  // out of place, repeated, took 85 s to parse at 400 KB. A text that parses
  // as fast as the slowest constructs parse, here 4 MB/s, takes a fortieth
  // of this budget.
  static constexpr std::chrono::nanoseconds defaultTimeBase = std::chrono::seconds(2) * timeScale;
  static constexpr std::chrono::nanoseconds defaultTimePerByte = std::chrono::microseconds(10) * timeScale;

  // Throws std::length_error for a text longer than tree-sitter can address,
  // and OverBudget for a Kobu text beyond either budget.
  TSTreePtr parseKobu(const std::string& text);
  TSTreePtr parseYaml(const std::string& text);
  // Parses the text again, reusing what the edits that ts_tree_edit was told
  // of left intact in the earlier tree.
  TSTreePtr reparseKobu(const std::string& text, const TSTree* edited);

  // One context per meta block of the tree, in document order, each holding
  // the YAML parse of the block's own text.
  std::vector<std::unique_ptr<MetaContext>> parseMetas(const TSTree* tree, const std::string& text);
  // The contexts of the meta blocks that lie in the bytes from start to end
  // (both included) or whose owner starts there, in document order: the
  // blocks an edit of those bytes may have changed. Costs what lies there,
  // not a walk of the whole tree.
  std::vector<std::unique_ptr<MetaContext>> parseMetasAround(const TSTree* tree, const std::string& text,
                                                             uint32_t start, uint32_t end);

  // The type word of a document part, kobject or outer environment as
  // written; "" for any other node.
  std::string extractStructureName(const TSNode& node, const std::string& text);

  // The YAML text of a meta block: its bytes, with a comment line among
  // them ("%" first on the line) turned into a YAML comment of the same
  // length, so that every offset holds.
  static std::string yamlTextOf(TSNode metaBlock, const std::string& text);

 private:
  std::unique_ptr<MetaContext> parseMeta(TSNode metaBlock, TSNode parent, const std::string& text);

  uint64_t budgetBase;
  uint64_t budgetPerByte;
  std::chrono::nanoseconds timeBase;
  std::chrono::nanoseconds timePerByte;
  TSParserPtr kobuParser;
  TSParserPtr yamlParser;
  // The meta blocks, found by a linear walk.
  std::unique_ptr<NodeQuery> metaBlockNodes;
  TSSymbol metaBlockSymbol;
};
