#pragma once

#include <tree_sitter/api.h>

#include <memory>

// Owning handles for the tree-sitter C objects, so that an exception thrown
// half-way through building something never leaks a parser, tree or query.
struct TSTreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct TSParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TSQueryDeleter {
  void operator()(TSQuery* query) const { ts_query_delete(query); }
};
struct TSQueryCursorDeleter {
  void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};

using TSTreePtr = std::unique_ptr<TSTree, TSTreeDeleter>;
using TSParserPtr = std::unique_ptr<TSParser, TSParserDeleter>;
using TSQueryPtr = std::unique_ptr<TSQuery, TSQueryDeleter>;
using TSQueryCursorPtr = std::unique_ptr<TSQueryCursor, TSQueryCursorDeleter>;
