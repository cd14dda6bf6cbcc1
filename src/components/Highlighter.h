#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "base/Protocol.h"
#include "components/Component.h"

class KobuDocument;

// Semantic tokens of a whole document or of some of its lines: every Kobu
// construct (include statements, the types and titles of document parts and
// kobjects, environment types, references, labels after "#" and "@",
// mathematics and fragile bodies), the YAML of meta blocks and comment lines,
// encoded relative to one another against the legend the language server
// sends. The names of the token types are the protocol's standard ones.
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
  // The tokens of the lines the range covers, from its start's line to its
  // end's, as the whole document's tokens hold them.
  std::vector<uint32_t> semanticTokensRange(const TextDocumentIdentifier& identifier, const Range& range);
  void setTokenTypes(std::vector<std::string> types);
  void setTokenModifiers(std::vector<std::string> modifiers);


  const QueryTable& getQueryStringByName() const override;

  // The tokens of the rows from firstRow to lastRow, encoded.
  std::vector<uint32_t> tokensOfRows(const KobuDocument* document, uint32_t firstRow, uint32_t lastRow) const;

  static const std::string kobuHighlightQuery;
  static const std::string yamlHighlightQuery;
  static const QueryTable queryStringsByName;

  std::vector<std::string> tokenTypes;
  std::vector<std::string> tokenModifiers;
  std::unordered_map<std::string, uint64_t> tokenTypeIndex;
  std::unordered_map<std::string, uint64_t> tokenModifierIndex;
};
