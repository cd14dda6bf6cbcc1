#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "base/Protocol.h"
#include "components/Component.h"

class KobuDocument;

// Semantic tokens of a whole document: include statements, the YAML of meta
// blocks and comment lines, encoded relative to one another against the
// legend the language server sends.
class Highlighter : public Component {
 public:
  // One candidate token, in document rows and byte columns; nodeType is the
  // capture name, which the legend turns into a token type.
  struct NodeInfo {
    TSPoint startPoint;
    TSPoint endPoint;
    std::string nodeType;
  };

  explicit Highlighter(Workspace& workspace);

  std::vector<uint32_t> semanticTokens(const TextDocumentIdentifier& identifier);
  void setTokenTypes(std::vector<std::string> types);
  void setTokenModifiers(std::vector<std::string> modifiers);

  void addMetaBlocksNodes(const KobuDocument* document, std::vector<NodeInfo>& nodes) const;
  void addCommentNodes(const KobuDocument* document, std::vector<NodeInfo>& nodes) const;

  const QueryTable& getQueryStringByName() const override;

  static const std::string kobuHighlightQuery;
  static const std::string yamlHighlightQuery;
  static const QueryTable queryStringsByName;

  std::vector<std::string> tokenTypes;
  std::vector<std::string> tokenModifiers;
  std::unordered_map<std::string, uint64_t> tokenTypeIndex;
  std::unordered_map<std::string, uint64_t> tokenModifierIndex;
};
