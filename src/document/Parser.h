#pragma once

#include <tree_sitter/api.h>

#include <memory>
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
  Parser();

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() = default;

  // Throws std::length_error for a text longer than tree-sitter can address.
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

  TSParserPtr kobuParser;
  TSParserPtr yamlParser;
  // The meta blocks, found by a linear walk.
  std::unique_ptr<NodeQuery> metaBlockNodes;
  TSSymbol metaBlockSymbol;
};
