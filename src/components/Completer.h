#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Protocol.h"
#include "components/Component.h"

class IndexedDocument;
class MetaBlock;
struct StructureSite;

// Completion, wherever the writer asks for it: the trigger is read from the
// text before the cursor, so that the items are the same when a trigger
// character was just typed, when the writer goes on typing after it, and when
// completion is invoked by hand. "." at the start of a line offers an
// include statement with the project's other files and the dialect's
// document part, kobject and environment types; ":" after a short inner
// environment type the values that type may refer to; "#" and "@" the values
// of the two shorthands; in a meta block, the fields its structure declares
// and, after a field that refers, the values it may refer to. Each item
// replaces what was typed of it; each value comes once.
//
// A trigger character that the text before the cursor does not end with is
// answered as that character alone, as completion always answered it.
class Completer : public Component {
 public:
  explicit Completer(Workspace& workspace);

  std::vector<CompletionItem> complete(const CompletionParams& params);
  // The values a name of the type may refer to in the document's project,
  // each once, in the index's order, as items that replace the typed range.
  void completeValues(std::vector<CompletionItem>& items, const IndexedDocument& document, const std::string& typeName,
                      const Range& typed);

  const QueryTable& getQueryStringByName() const override;

  static const std::string includeCollisionQuery;
  static const std::string shortInnerEnvironmentQuery;
  static const QueryTable queryStringsByName;

 private:
  // What the text before the cursor asks for.
  struct Request {
    enum class Kind { None, LineStart, InnerEnvironment, Shorthand, FieldName, FieldValue } kind = Kind::None;
    // The environment type, the shorthand or the field's key.
    std::string name;
    // What was typed of the item, from its start to the cursor.
    Range typed{{0, 0}, {0, 0}};
    // The meta block's structure, for fields.
    const StructureSite* structure = nullptr;
    uint32_t metaBlock = UINT32_MAX;
  };
  Request requestAt(const IndexedDocument& document, const Position& position) const;
  // The request a trigger character makes by itself, the cursor taken as
  // where the item goes.
  Request triggeredBy(const IndexedDocument& document, const CompletionParams& params, char trigger);

  void completeLineStart(std::vector<CompletionItem>& items, const IndexedDocument& document,
                         const Request& request, bool checkCollision, const Position& position);
  void completeFields(std::vector<CompletionItem>& items, const IndexedDocument& document, const Request& request);
  const MetaBlock* declaredMetaBlock(const StructureSite& structure) const;
};
