#include "document/Parser.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/Cancellation.h"
#include "base/RequestCancelled.h"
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

// The runtime asks about every hundred operations whether to go on: a parse
// stops once it has asked more often than its budget allows, once its time
// is up, or once the request it serves is cancelled.
struct Budget {
  uint64_t checks = 0;
  uint64_t limit;
  std::chrono::steady_clock::time_point deadline;
};

bool overBudget(TSParseState* state) {
  Budget& budget = *static_cast<Budget*>(state->payload);
  return Cancellation::requested() || ++budget.checks > budget.limit ||
         std::chrono::steady_clock::now() > budget.deadline;
}

const char* readString(void* payload, uint32_t byte, TSPoint, uint32_t* bytesRead) {
  const std::string& text = *static_cast<const std::string*>(payload);
  if (byte >= text.size()) {
    *bytesRead = 0;
    return "";
  }
  *bytesRead = static_cast<uint32_t>(text.size() - byte);
  return text.data() + byte;
}

// A budget of no checks per byte is no budget.
TSTreePtr parseWith(TSParser* parser, const std::string& text, const TSTree* edited = nullptr, uint64_t checksBase = 0,
                    uint64_t checksPerByte = 0, std::chrono::nanoseconds timeBase = {},
                    std::chrono::nanoseconds timePerByte = {}) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("Text too long to parse: " + std::to_string(text.size()) + " bytes");
  }
  if (checksBase == 0 && checksPerByte == 0) {
    TSTreePtr tree(ts_parser_parse_string(parser, edited, text.data(), static_cast<uint32_t>(text.size())));
    if (!tree) throw std::runtime_error("The parser gave no tree");
    return tree;
  }
  const auto start = std::chrono::steady_clock::now();
  Budget budget{0, checksBase + checksPerByte * text.size(),
                start + timeBase + timePerByte * static_cast<int64_t>(text.size())};
  const TSInput input{const_cast<std::string*>(&text), readString, TSInputEncodingUTF8, nullptr};
  TSTreePtr tree(ts_parser_parse_with_options(parser, edited, input, TSParseOptions{&budget, overBudget}));
  if (!tree) {
    // A stopped parse would otherwise resume with the next one.
    ts_parser_reset(parser);
    Cancellation::checkpoint();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    throw Parser::OverBudget("The text is too broken to analyse: its parse was stopped after " +
                             std::to_string(budget.checks * 100) + " steps and " + std::to_string(took.count()) +
                             " ms");
  }
  return tree;
}

std::string nodeText(TSNode node, const std::string& text) {
  uint32_t start = ts_node_start_byte(node);
  uint32_t end = ts_node_end_byte(node);
  return text.substr(start, end - start);
}

// Whether a node from start to end meets the bytes from low to high, ends included.
bool meets(uint32_t start, uint32_t end, uint32_t low, uint32_t high) { return start <= high && end >= low; }

// How many children of a node are looked at for its meta block: the block
// follows the few nodes of a heading.
constexpr uint32_t headingChildren = 8;

}  // namespace

Parser::Parser(uint64_t budgetBase, uint64_t budgetPerByte, std::chrono::nanoseconds timeBase,
               std::chrono::nanoseconds timePerByte)
    : budgetBase(budgetBase),
      budgetPerByte(budgetPerByte),
      timeBase(timeBase),
      timePerByte(timePerByte),
      kobuParser(makeParser(tree_sitter_kobu())),
      yamlParser(makeParser(tree_sitter_yaml())),
      metaBlockNodes(std::make_unique<NodeQuery>("metaBlockQuery", "(meta_block) @metablock")),
      metaBlockSymbol(ts_language_symbol_for_name(tree_sitter_kobu(), "meta_block", 10, true)) {}

TSTreePtr Parser::parseKobu(const std::string& text) {
  return parseWith(kobuParser.get(), text, nullptr, budgetBase, budgetPerByte, timeBase, timePerByte);
}

TSTreePtr Parser::reparseKobu(const std::string& text, const TSTree* edited) {
  return parseWith(kobuParser.get(), text, edited, budgetBase, budgetPerByte, timeBase, timePerByte);
}

TSTreePtr Parser::parseYaml(const std::string& text) { return parseWith(yamlParser.get(), text); }

std::vector<std::unique_ptr<MetaContext>> Parser::parseMetas(const TSTree* tree, const std::string& text) {
  if (tree == nullptr) throw std::invalid_argument("parseMetas needs a tree");
  std::vector<std::unique_ptr<MetaContext>> metas;
  // The walk hands over each block's parent: the runtime finds a parent by
  // descending from the root, which adds up to quadratic time.
  metaBlockNodes->forEach(ts_tree_root_node(tree), [&](TSNode metaBlock, const std::string&, TSNode parent) {
    metas.push_back(parseMeta(metaBlock, parent, text));
    return true;
  });
  return metas;
}

std::vector<std::unique_ptr<MetaContext>> Parser::parseMetasAround(const TSTree* tree, const std::string& text,
                                                                   uint32_t start, uint32_t end) {
  if (tree == nullptr) throw std::invalid_argument("parseMetasAround needs a tree");
  std::vector<std::pair<TSNode, TSNode>> found;
  // A node's meta block may lie past the bytes while its heading lies in them.
  const auto headingMeta = [&](TSNode owner) {
    const uint32_t count = std::min(ts_node_child_count(owner), headingChildren);
    for (uint32_t i = 0; i < count; ++i) {
      const TSNode child = ts_node_child(owner, i);
      if (ts_node_symbol(child) == metaBlockSymbol) {
        found.emplace_back(child, owner);
        return;
      }
    }
  };
  // Walks the nodes that meet the bytes, in pre-order with a cursor so that
  // deep nesting cannot exhaust the stack, skipping the children before them.
  std::vector<TSNode> ancestors;
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  const auto descend = [&] {
    if (ts_tree_cursor_goto_first_child_for_byte(&cursor, start > 0 ? start - 1 : 0) >= 0) return true;
    // The runtime's jump gives up inside a hidden node whose visible children
    // end before the byte; stepping through the children does not.
    if (!ts_tree_cursor_goto_first_child(&cursor)) return false;
    while (ts_node_end_byte(ts_tree_cursor_current_node(&cursor)) < start) {
      if (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        ts_tree_cursor_goto_parent(&cursor);
        return false;
      }
    }
    return true;
  };
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    const bool inside = meets(ts_node_start_byte(node), ts_node_end_byte(node), start, end);
    if (ts_node_start_byte(node) > end) break;
    if (inside) {
      if (ts_node_symbol(node) == metaBlockSymbol) {
        found.emplace_back(node, ancestors.empty() ? TSNode{} : ancestors.back());
      } else {
        headingMeta(node);
      }
      if (descend()) {
        ancestors.push_back(node);
        continue;
      }
    }
    bool more = false;
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
      if (ancestors.empty() || !ts_tree_cursor_goto_parent(&cursor)) break;
      ancestors.pop_back();
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);

  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return ts_node_start_byte(a.first) < ts_node_start_byte(b.first);
  });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const auto& a, const auto& b) { return ts_node_eq(a.first, b.first); }),
              found.end());
  std::vector<std::unique_ptr<MetaContext>> metas;
  for (const auto& [metaBlock, parent] : found) metas.push_back(parseMeta(metaBlock, parent, text));
  return metas;
}

std::unique_ptr<MetaContext> Parser::parseMeta(TSNode metaBlock, TSNode parent, const std::string& text) {
  std::string parentType = ts_node_is_null(parent) ? std::string() : ts_node_type(parent);
  std::string structureName = extractStructureName(parent, text);
  return std::make_unique<MetaContext>(
      parseYaml(yamlTextOf(metaBlock, text)), ts_node_start_point(metaBlock).row, ts_node_start_byte(metaBlock),
      std::move(parentType), std::move(structureName), ts_node_end_byte(metaBlock),
      ts_node_is_null(parent) ? ts_node_start_byte(metaBlock) : ts_node_start_byte(parent));
}

std::string Parser::yamlTextOf(TSNode metaBlock, const std::string& text) {
  const uint32_t start = ts_node_start_byte(metaBlock);
  std::string yaml = nodeText(metaBlock, text);
  // YAML reads "%" at a line's start as a directive, and a block with one
  // after its first line fails to parse.
  for (size_t i = 0; i < yaml.size(); ++i) {
    const bool lineStart = start + i == 0 || text[start + i - 1] == '\n';
    if (lineStart && yaml[i] == '%') yaml[i] = '#';
  }
  return yaml;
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
