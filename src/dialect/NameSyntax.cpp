/*
 * Decides whether a dialect name is writable by embedding it in a tiny Kobu or YAML document,
 * parsing it with the tree-sitter grammars and checking that a node of the expected type covers
 * exactly the name's bytes. canWrite builds the surrounding text for each kind and caches the
 * answer, and parsesAs does one parse and walk. Both parsers live as long as the object and are
 * freed through ParserDeleter.
 */
#include "dialect/NameSyntax.h"

#include <tree_sitter/api.h>

#include <cstring>
#include <vector>

extern "C" const TSLanguage* tree_sitter_kobu();
extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

TSParser* makeParser(const TSLanguage* language) {
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, language);
  return parser;
}

// Every document below is a section whose body uses the name once.
const std::string sectionBody = ".S T\n\n";

}  // namespace

void NameSyntax::ParserDeleter::operator()(TSParser* parser) const { ts_parser_delete(parser); }

NameSyntax::NameSyntax() : kobuParser(makeParser(tree_sitter_kobu())), yamlParser(makeParser(tree_sitter_yaml())) {}

NameSyntax::~NameSyntax() = default;

bool NameSyntax::canWrite(Kind kind, const std::string& name) {
  // One cache per kind, indexed by the enum's value, so the array needs one slot per Kind.
  auto& answers = known[static_cast<std::size_t>(kind)];
  if (const auto found = answers.find(name); found != answers.end()) return found->second;

  TSParser* kobu = kobuParser.get();
  bool writable = false;
  switch (kind) {
    case Kind::DocumentPartType:
      // For example "Section" becomes ".Section T\n", and document_part_type must span exactly
      // bytes 1 to 8.
      writable = parsesAs(kobu, ".", name, " T\n", "document_part_type");
      break;
    case Kind::KobjectType:
      // The kobject line follows sectionBody, six bytes, so the name starts at byte 7.
      writable = parsesAs(kobu, sectionBody + ".", name, ":\n\n  x\n", "kobject_type");
      break;
    case Kind::EnvironmentType:
      // The name passes if any of the three forms accepts it.
      writable = parsesAs(kobu, sectionBody + "\"x\".", name, "\n", "verbose_inner_environment_type") ||
                 parsesAs(kobu, sectionBody + "x .", name, ":y\n", "short_inner_environment_type") ||
                 parsesAs(kobu, sectionBody + ".", name, ":\n\n  x\n", "outer_environment_type");
      break;
    case Kind::FragileEnvironmentType:
      writable = parsesAs(kobu, sectionBody + "!", name, ":\n\n  x\n", "outer_environment_type");
      break;
    case Kind::MetaKey:
      // The key must be the whole key field of the first pair, so a name holding ": " cannot yield
      // one key that spans all of it.
      writable = parsesAs(yamlParser.get(), "", name, ": v\n", "block_mapping_pair", "key");
      break;
  }
  // Failures are cached too, so a bad name repeated in a dialect is parsed once.
  answers.emplace(name, writable);
  return writable;
}

std::string NameSyntax::describe(Kind kind) {
  switch (kind) {
    case Kind::DocumentPartType:
      return "a document part's type is a capital letter followed by letters";
    case Kind::KobjectType:
      return "a kobject's type is a capital letter followed by letters";
    case Kind::EnvironmentType:
      return "an environment's type is a lowercase letter followed by ASCII letters, digits, '_' or '-'";
    case Kind::FragileEnvironmentType:
      return "a fragile environment is written \"!type:\", whose type is lowercase ASCII letters";
    case Kind::MetaKey:
      return "a meta-block key is a YAML key written as it is, with no line break, \": \" or \" #\" inside";
  }
  return {};
}

bool NameSyntax::parsesAs(TSParser* parser, const std::string& before, const std::string& name,
                          const std::string& after, const char* nodeType, const char* field) const {
  // An empty name is never writable, whatever the grammar would accept around it.
  if (name.empty()) return false;
  const std::string text = before + name + after;
  TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
  if (tree == nullptr) return false;
  const uint32_t start = static_cast<uint32_t>(before.size());
  const uint32_t end = start + static_cast<uint32_t>(name.size());

  bool found = false;
  const TSNode root = ts_tree_root_node(tree);
  // An error anywhere in the tree rejects the name, even if the matching node is clean.
  if (!ts_node_has_error(root)) {
    std::vector<TSNode> pending{root};
    while (!found && !pending.empty()) {
      TSNode node = pending.back();
      pending.pop_back();
      if (std::strcmp(ts_node_type(node), nodeType) == 0) {
        const TSNode spanning = field ? ts_node_child_by_field_name(node, field, std::strlen(field)) : node;
        // Only an exact byte match counts: with a name at start 1 and end 8, a node spanning 1 to
        // 9 or 0 to 8 fails.
        found =
            !ts_node_is_null(spanning) && ts_node_start_byte(spanning) == start && ts_node_end_byte(spanning) == end;
      }
      // Children are pushed last first, so the depth-first walk visits them in document order
      // until the first match.
      for (uint32_t i = ts_node_child_count(node); i > 0; --i) pending.push_back(ts_node_child(node, i - 1));
    }
  }
  ts_tree_delete(tree);
  return found;
}
