#include "document/Parser.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "base/utils.h"

extern "C" const TSLanguage* tree_sitter_kobu();
extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

TSParserPtr makeParser(const TSLanguage* language) {
  TSParserPtr parser(ts_parser_new());
  if (!ts_parser_set_language(parser.get(), language)) {
    throw std::runtime_error("The tree-sitter runtime cannot load a grammar of ABI version " +
                             std::to_string(ts_language_abi_version(language)));
  }
  return parser;
}

TSTreePtr parseWith(TSParser* parser, const std::string& text) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("Text too long to parse: " + std::to_string(text.size()) + " bytes");
  }
  TSTreePtr tree(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size())));
  if (!tree) throw std::runtime_error("The parser gave no tree");
  return tree;
}

std::string nodeText(TSNode node, const std::string& text) {
  uint32_t start = ts_node_start_byte(node);
  uint32_t end = ts_node_end_byte(node);
  return text.substr(start, end - start);
}

}  // namespace

Parser::Parser()
    : kobuParser(makeParser(tree_sitter_kobu())),
      yamlParser(makeParser(tree_sitter_yaml())),
      metaBlockNodes(std::make_unique<NodeQuery>("metaBlockQuery", "(meta_block) @metablock")) {}

TSTreePtr Parser::parseKobu(const std::string& text) { return parseWith(kobuParser.get(), text); }

TSTreePtr Parser::parseYaml(const std::string& text) { return parseWith(yamlParser.get(), text); }

std::vector<std::unique_ptr<MetaContext>> Parser::parseMetas(const TSTree* tree, const std::string& text) {
  if (tree == nullptr) throw std::invalid_argument("parseMetas needs a tree");
  std::vector<std::unique_ptr<MetaContext>> metas;
  // The walk hands over each block's parent: the runtime finds a parent by
  // descending from the root, which adds up to quadratic time.
  metaBlockNodes->forEach(ts_tree_root_node(tree), [&](TSNode metaBlock, const std::string&, TSNode parent) {
    std::string parentType = ts_node_is_null(parent) ? std::string() : ts_node_type(parent);
    std::string structureName = extractStructureName(parent, text);
    metas.push_back(std::make_unique<MetaContext>(parseYaml(nodeText(metaBlock, text)),
                                                  ts_node_start_point(metaBlock).row, ts_node_start_byte(metaBlock),
                                                  std::move(parentType), std::move(structureName)));
    return true;
  });
  return metas;
}

std::string Parser::extractStructureName(const TSNode& node, const std::string& text) {
  if (ts_node_is_null(node)) return {};
  const std::string type = ts_node_type(node);
  const char* childType = nullptr;
  if (type == "document_part") {
    childType = "document_part_type";
  } else if (type.find("outer_environment") != std::string::npos) {
    childType = "outer_environment_type";
  } else if (type == "kobject") {
    childType = "kobject_type";
  } else {
    return {};
  }
  std::optional<TSNode> child = utils::getChild(node, childType);
  return child ? nodeText(*child, text) : std::string();
}
