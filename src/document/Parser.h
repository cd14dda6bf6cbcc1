#pragma once

#include <tree_sitter/api.h>

#include <memory>
#include <string>
#include <vector>

#include "base/NodeQuery.h"
#include "base/TSHandles.h"
#include "document/MetaContext.h"

// The Kobu and YAML parsers and the query that finds meta blocks. A parser
// serves one thread at a time: each thread that parses holds its own. Every
// parse starts from scratch; callers own the results.
class Parser {
 public:
  Parser();

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() = default;

  // Throws std::length_error for a text longer than tree-sitter can address.
  TSTreePtr parseKobu(const std::string& text);
  TSTreePtr parseYaml(const std::string& text);

  // One context per meta block of the tree, in document order, each holding
  // the YAML parse of the block's own text.
  std::vector<std::unique_ptr<MetaContext>> parseMetas(const TSTree* tree, const std::string& text);

  // The type word of a document part, kobject or outer environment as
  // written; "" for any other node.
  std::string extractStructureName(const TSNode& node, const std::string& text);

 private:
  TSParserPtr kobuParser;
  TSParserPtr yamlParser;
  // The meta blocks, found by a linear walk.
  std::unique_ptr<NodeQuery> metaBlockNodes;
};
