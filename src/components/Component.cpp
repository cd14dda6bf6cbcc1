#include "components/Component.h"

#include "analyzer/utils.h"

Component::Component(KobuAnalyzer* analyzer) : analyzer(analyzer) {}

Component::~Component() = default;

void Component::prepareQueries() {
  for (const auto& [name, languageAndText] : getQueryStringByName()) {
    const auto& [language, text] = languageAndText;
    uint32_t errorOffset = 0;
    TSQueryError errorType = TSQueryErrorNone;
    TSQueryPtr compiled(
        ts_query_new(language, text.data(), static_cast<uint32_t>(text.size()), &errorOffset, &errorType));
    if (!compiled) utils::reportQueryError(name, errorOffset, errorType);
    queries.insert_or_assign(name, std::move(compiled));
    if (language == tree_sitter_kobu()) kobuQueries.insert_or_assign(name, NodeQuery(text));
  }
}

const TSQuery* Component::query(const std::string& name) const { return queries.at(name).get(); }

const NodeQuery& Component::kobuQuery(const std::string& name) const { return kobuQueries.at(name); }
