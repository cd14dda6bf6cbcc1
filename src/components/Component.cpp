/*
 * Compiles the query table of each derived component by name, sending Kobu-language entries to
 * NodeQuery walks and all others to tree-sitter queries, and hands them out by name.
 */
#include "components/Component.h"

#include "base/utils.h"

Component::Component(Workspace& workspace) : workspace(workspace) {}

Component::~Component() = default;

void Component::prepareQueries() {
  for (const auto& [name, languageAndText] : getQueryStringByName()) {
    const auto& [language, text] = languageAndText;
    if (language == tree_sitter_kobu()) {
      kobuQueries.insert_or_assign(name, NodeQuery(name, text));
    } else {
      queries.insert_or_assign(name, utils::compileQuery(language, name, text));
    }
  }
}

// Both lookups throw std::out_of_range for a name that prepareQueries did not compile.
const TSQuery* Component::query(const std::string& name) const { return queries.at(name).get(); }

const NodeQuery& Component::kobuQuery(const std::string& name) const { return kobuQueries.at(name); }
