#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include <tree_sitter/api.h>

#include "base/NodeQuery.h"
#include "base/TSHandles.h"

class Workspace;

// The base of every feature component: the workspace it reads and its
// compiled queries. Each feature declares its queries as a static table of
// (language, text) keyed by query name; the table is compiled once, when the
// component is constructed, and a malformed query ends that construction.
// Kobu queries are run as NodeQuery walks, which stay linear on long
// documents; YAML queries run on the small trees of meta blocks.
class Component {
 public:
  using QueryTable = std::unordered_map<std::string, std::pair<const TSLanguage*, std::string>>;

  explicit Component(Workspace& workspace);
  virtual ~Component();

  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual const QueryTable& getQueryStringByName() const = 0;

 protected:
  // Called last by each derived constructor, so that its own table is used.
  void prepareQueries();
  const TSQuery* query(const std::string& name) const;
  const NodeQuery& kobuQuery(const std::string& name) const;

  Workspace& workspace;
  std::unordered_map<std::string, TSQueryPtr> queries;
  std::unordered_map<std::string, NodeQuery> kobuQueries;
};

extern "C" const TSLanguage* tree_sitter_kobu();
extern "C" const TSLanguage* tree_sitter_yaml();
