#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

struct TSLanguage;
struct TSParser;

// Whether a name from a dialect can be written where documents use it. The
// grammars decide: each name is parsed in a small document that uses it, so
// the rules here are exactly those of the parsers that read documents.
class NameSyntax {
 public:
  enum class Kind {
    DocumentPartType,        // ".Type Title"
    KobjectType,             // ".Type:"
    EnvironmentType,         // any of ".type:", "!type:", ".type:body" and "\"text\".type"
    FragileEnvironmentType,  // "!type:"
    MetaKey,                 // "key: value" in a meta block
  };

  NameSyntax();
  ~NameSyntax();
  NameSyntax(const NameSyntax&) = delete;
  NameSyntax& operator=(const NameSyntax&) = delete;

  bool canWrite(Kind kind, const std::string& name);

  // How names of the kind are written, for messages.
  static std::string describe(Kind kind);

 private:
  struct ParserDeleter {
    void operator()(TSParser* parser) const;
  };
  using ParserPtr = std::unique_ptr<TSParser, ParserDeleter>;

  // Parses before + name + after and tells whether the parse is clean and a
  // node of `nodeType` spans exactly the name (or, with `field`, that field
  // of such a node does).
  bool parsesAs(TSParser* parser, const std::string& before, const std::string& name, const std::string& after,
                const char* nodeType, const char* field = nullptr) const;

  ParserPtr kobuParser;
  ParserPtr yamlParser;
  // Dialects repeat names (a "label" field in every meta block): each is parsed once.
  std::array<std::unordered_map<std::string, bool>, 5> known;
};
