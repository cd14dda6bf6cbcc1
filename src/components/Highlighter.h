#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "base/Protocol.h"
#include "components/Component.h"

class IndexedDocument;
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

  // One token in document rows and UTF-16 columns, its type a place in the legend.
  struct Token {
    uint32_t row;
    uint32_t column;
    uint32_t length;
    uint32_t type;
  };

  // An open document's tokens are kept from request to request, and after
  // an edit taken again only in the rows of the nodes it reached.
  std::vector<uint32_t> semanticTokens(const TextDocumentIdentifier& identifier);
  // The tokens of the lines the range covers, from its start's line to its
  // end's, as the whole document's tokens hold them.
  std::vector<uint32_t> semanticTokensRange(const TextDocumentIdentifier& identifier, const Range& range);
  void setTokenTypes(std::vector<std::string> types);
  void setTokenModifiers(std::vector<std::string> modifiers);


  const QueryTable& getQueryStringByName() const override;

  // The tokens of the rows from firstRow to lastRow, encoded: what the kept
  // tokens must always equal.
  std::vector<uint32_t> tokensOfRows(const KobuDocument* document, uint32_t firstRow, uint32_t lastRow) const;

  static const std::string kobuHighlightQuery;
  static const std::string yamlHighlightQuery;
  static const QueryTable queryStringsByName;

  std::vector<std::string> tokenTypes;
  std::vector<std::string> tokenModifiers;
  std::unordered_map<std::string, uint64_t> tokenTypeIndex;
  std::unordered_map<std::string, uint64_t> tokenModifierIndex;

 private:
  struct Kept {
    uint64_t version = 0;
    uint64_t dialect = 0;
    std::vector<Token> tokens;
  };

  std::vector<Token> rowTokens(const KobuDocument* document, uint32_t firstRow, uint32_t lastRow) const;
  static std::vector<uint32_t> encode(std::vector<Token>::const_iterator first, std::vector<Token>::const_iterator last);
  // The whole document's tokens, brought up to date with its text; null for
  // a document not open, whose tokens are not kept.
  const std::vector<Token>* keptTokens(const std::string& uri, const KobuDocument& document);

  // By document key.
  std::unordered_map<std::string, Kept> kept;
};
