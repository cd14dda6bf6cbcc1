// The workspace answers definitions, references, rename, completion and the
// rewriting of includes from its project indexes. These tests hold those
// answers against what a plain walk of every document's syntax tree gives,
// and against a fresh load of the same files, on a generated workspace of
// nested projects, after every kind of change it follows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GeneratedText.h"
#include "base/NodeQuery.h"
#include "base/utils.h"
#include "components/Completer.h"
#include "components/Navigator.h"
#include "dialect/DialectHeader.h"
#include "workspace/Workspace.h"

// The meta blocks are YAML, so the walks compile their field query against this grammar.
extern "C" const TSLanguage* tree_sitter_yaml();

namespace {

namespace fs = std::filesystem;

// The dialect the workspace starts with. ref names any label, eqref only labels under kobject
// structures, and figref labels of Figure structures or any caption. The Section field see and the
// hash shorthand name labels, and the at shorthand names captions of document parts.
const std::string dialectText = dialectHeader + R"(  - {name: ref, description: r, references: [{meta_key: label}]}
  - {name: eqref, description: e, references: [{meta_key: label, structure_type: kobject}]}
  - {name: figref, description: f, references: [{meta_key: label, structure_name: Figure}, {meta_key: caption}]}
  - {name: emph, description: e}
document_parts:
  - name: Section
    description: s
    meta_block:
      optional_fields:
        - name: see
          references: [{meta_key: label}]
shorthands:
  hash:
    description: h
    references: [{meta_key: label}]
  at:
    description: a
    references: [{meta_key: caption, structure_type: document_part}]
)";

// Another reading of the same texts: "see" and "#" name captions, "ref" only
// labels of sections.
const std::string otherDialectText =
    dialectHeader + R"(  - {name: ref, description: r, references: [{meta_key: label, structure_name: Section}]}
  - {name: emph, description: e, references: [{meta_key: label}]}
document_parts:
  - name: Section
    description: s
    meta_block:
      optional_fields:
        - name: see
          references: [{meta_key: caption}]
shorthands:
  hash:
    description: h
    references: [{meta_key: caption}, {meta_key: label}]
)";

// The type names whose completion is compared at every step: the inline environments, the two
// shorthand signs, the see field and label.
const std::vector<std::string> typeNames{"ref", "eqref", "figref", "emph", "#", "@", "see", "label"};

// Renders a location as "uri line:char-line:char" so that answers compare as plain strings.
std::string text(const Location& location) {
  const Range& range = location.range;
  return location.uri + " " + std::to_string(range.start.line) + ":" + std::to_string(range.start.character) + "-" +
         std::to_string(range.end.line) + ":" + std::to_string(range.end.character);
}

std::vector<std::string> texts(const std::vector<Location>& locations) {
  std::vector<std::string> found;
  for (const Location& location : locations) found.push_back(text(location));
  return found;
}

// Each edit as text; the order of the documents is none, the order of one
// document's edits is kept.
std::vector<std::string> texts(const WorkspaceEdit& edit) {
  std::vector<std::string> found;
  for (const auto& [uri, edits] : edit.changes) {
    std::string document;
    for (const TextEdit& change : edits) document += text(Location(uri, change.range)) + " " + change.new_text + "; ";
    found.push_back(document);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The answer when nothing is found: an empty uri at 0:0-0:0. declaration reports a miss the same
// way, which callers test through found.uri.empty().
Location empty() { return Location("", Range({0, 0}, {0, 0})); }

// The answers of the features before the index: every request walks the
// syntax trees of the documents of the requesting document's project, each
// parsed here from the text the workspace holds.
class Walks {
 public:
  // Holds the workspace by reference. Parsed trees live only as long as this object, so each step
  // builds a new Walks to see the current texts.
  explicit Walks(Workspace& workspace) : workspace(workspace) {}

  // The syntax of a document, parsed from its text once.
  const KobuDocument* parsedDocument(const std::string& uri) {
    // Cached by uri. The workspace's current text is parsed with this object's own parser, apart
    // from any syntax the workspace keeps.
    auto found = parsed.find(uri);
    if (found == parsed.end()) {
      const IndexedDocument* document = workspace.getDocumentByUri(uri);
      // An unknown uri gives null, which each caller turns into an empty answer.
      if (document == nullptr) return nullptr;
      found = parsed.emplace(uri, std::make_unique<KobuDocument>(document->path(), document->document().source, parser))
                  .first;
    }
    return found->second.get();
  }

  std::string definition(const std::string& uri, const Position& position) {
    const KobuDocument* document = parsedDocument(uri);
    if (document == nullptr) return text(empty());
    // Positions arrive in UTF-16 units and are mapped to a byte point before the tree is queried.
    const TSPoint point = document->utfMappings->utf16ToUtf8(position.line, position.character);
    // The range from the point to one column after it picks the first place node that covers the
    // character at the position.
    const std::optional<TSNode> node =
        places.first(ts_tree_root_node(document->tree.get()), point, TSPoint{point.row, point.column + 1});
    if (!node) return text(empty());
    const std::string type = ts_node_type(*node);
    // For an include, the target is resolved against the including document's folder. A missing
    // target makes canonical fail, and that failure becomes throws, the same text
    // Engine::definition gives when it catches filesystem_error.
    if (type == "filename") {
      std::error_code error;
      const fs::path target = fs::canonical(document->documentPath.parent_path() / document->getNodeText(*node), error);
      return error ? "throws" : text(Location(utils::pathToUri(target), Range({0, 0}, {0, 0})));
    }
    if (type == "short_inner_environment") {
      return text(declaration(uri, document->childText(*node, "short_inner_environment_type"),
                              document->childText(*node, "short_inner_environment_body")));
    }
    // The remaining places are the verbose hash and at endings, whose whole text is looked up
    // under # or @.
    if (type != "meta_block") {
      const char* sign = type == "verbose_inner_environment_hash_end" ? "#" : "@";
      return text(declaration(uri, sign, document->getNodeText(*node)));
    }
    // Inside a meta block, the field's key acts as the type name, so "see: x" looks up the
    // declaration of x.
    const std::optional<Field> field = fieldAt(*document, point);
    return text(field ? declaration(uri, field->key, field->value) : empty());
  }

  std::vector<std::string> references(const std::string& uri, const Position& position, bool includeDeclaration) {
    const KobuDocument* document = parsedDocument(uri);
    if (document == nullptr) return {};
    const TSPoint point = document->utfMappings->utf16ToUtf8(position.line, position.character);
    const std::optional<TSNode> node =
        places.first(ts_tree_root_node(document->tree.get()), point, TSPoint{point.row, point.column + 1});
    if (!node) return {};
    // The value and the meta keys it is declared under: a declaration's own
    // key, or, from a use, its declaration's key, or every key its name may
    // refer to when nothing declares it.
    std::string name;
    std::string value;
    std::vector<std::string> keys;
    std::optional<Location> declared;
    const std::string type = ts_node_type(*node);
    // A field under a key that the dialect references is itself a declaration, and declared is set
    // only when some reference names that key. Any other key is treated as a type name referring
    // to the field's value.
    if (type == "meta_block") {
      const std::optional<Field> field = fieldAt(*document, point);
      if (!field || field->key.empty()) return {};
      value = field->value;
      if (workspace.dialect().isReferencedMetaKey(field->key)) {
        keys = {field->key};
        const std::vector<Reference>& all = workspace.dialect().references;
        if (std::any_of(all.begin(), all.end(), [&](const Reference& r) { return r.metaKey == field->key; })) {
          declared = field->valueLocation;
        }
      } else {
        name = field->key;
      }
    } else if (type == "short_inner_environment") {
      const std::optional<TSNode> body = utils::getChild(*node, "short_inner_environment_body");
      if (!body) return {};
      name = document->childText(*node, "short_inner_environment_type");
      value = document->getNodeText(*body);
    } else if (type != "filename") {
      name = type == "verbose_inner_environment_hash_end" ? "#" : "@";
      value = document->getNodeText(*node);
    } else {
      return {};
    }
    // From a use, the candidate keys are all those its type may refer to. When a declaration is
    // found, they narrow to the key of the declaring field, read back at the start of the
    // declaration.
    if (!name.empty()) {
      keys = workspace.dialect().getReferencedMetaKeys(name);
      if (keys.empty()) return {};
      const Location found = declaration(uri, name, value);
      if (!found.uri.empty()) {
        declared = found;
        const KobuDocument* declaring = parsedDocument(found.uri);
        const TSPoint at = declaring->utfMappings->utf16ToUtf8(found.range.start.line, found.range.start.character);
        // declaration only returns the ranges of field values inside meta blocks, so fieldAt at
        // their start finds a field, and the dereference relies on that.
        keys = {fieldAt(*declaring, at)->key};
      }
    }
    std::vector<Location> found;
    if (includeDeclaration && declared) found.push_back(*declared);
    const auto field = std::optional<Field>(Field{"", value, empty()});
    // A use matches when any reference its type name may make points at one of the chosen keys.
    const auto refersToKey = [&](const std::string& typeName) {
      const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
      return std::any_of(references.begin(), references.end(), [&](const Reference& reference) {
        return std::find(keys.begin(), keys.end(), reference.metaKey) != keys.end();
      });
    };
    // Results come document by document in project order, fields before inlines. The comparison
    // with the engine is sensitive to this order.
    for (const KobuDocument* other : projectOf(uri)) {
      const std::string otherUri = utils::pathToUri(other->documentPath);
      forEachField(*other, [&](const MetaContext& context, TSNode key, TSNode value) {
        if (other->getMetaNodeText(&context, value) == field->value &&
            refersToKey(other->getMetaNodeText(&context, key))) {
          // A meta-block range is shifted by the block's line offset into document lines.
          found.emplace_back(otherUri, other->rangeOf(value, context.lineOffset));
        }
      });
      inlines.forEach(ts_tree_root_node(other->tree.get()), [&](TSNode node, const std::string&, TSNode) {
        const std::string type = ts_node_type(node);
        if (type == "short_inner_environment") {
          const std::optional<TSNode> body = utils::getChild(node, "short_inner_environment_body");
          if (body && other->getNodeText(*body) == field->value &&
              refersToKey(other->childText(node, "short_inner_environment_type"))) {
            found.emplace_back(otherUri, other->rangeOf(*body));
          }
        } else if (other->getNodeText(node) == field->value &&
                   refersToKey(type == "verbose_inner_environment_hash_end" ? "#" : "@")) {
          found.emplace_back(otherUri, other->rangeOf(node));
        }
        return true;
      });
    }
    return texts(found);
  }

  // Collects every value declared in the project that some reference of the type name can match,
  // in first-seen order.
  std::vector<std::string> completion(const std::string& uri, const std::string& typeName) {
    std::vector<std::string> values;
    for (const KobuDocument* other : projectOf(uri)) {
      for (const Reference& reference : workspace.dialect().getPossibleReferencesByTypeName(typeName)) {
        forEachDeclaration(*other, reference, [&](const MetaContext& context, TSNode value) {
          // Each value once.
          std::string text = other->getMetaNodeText(&context, value);
          if (std::find(values.begin(), values.end(), text) == values.end()) values.push_back(std::move(text));
        });
      }
    }
    return values;
  }

  // Every include of every document compared with each old path through the
  // file system, one moved document at a time.
  std::vector<std::string> includeEdits(const std::vector<std::pair<std::string, std::string>>& renamed) {
    WorkspaceEdit edit;
    // Uris of every document in every project. The set visits a document held by two projects
    // once, in uri order.
    std::set<std::string> uris;
    for (const auto& project : workspace.allProjects()) {
      for (const IndexedDocument* document : project->index().documents()) uris.insert(document->uri());
    }
    for (const auto& [oldPath, newPath] : renamed) {
      std::error_code error;
      // The new path is made canonical as far as it exists, and the rewritten include is expressed
      // relative to the includer's canonical folder.
      const fs::path target = fs::weakly_canonical(newPath, error);
      for (const std::string& uri : uris) {
        const KobuDocument* includer = parsedDocument(uri);
        const fs::path folder = includer->documentPath.parent_path();
        filenames.forEach(ts_tree_root_node(includer->tree.get()), [&](TSNode node, const std::string&, TSNode) {
          const fs::path written = includer->getNodeText(node);
          // An absolute include is taken as written and a relative one from the includer's folder.
          // Both sides are made weakly canonical, so dot segments and the existing parts of each
          // path compare alike.
          const fs::path resolved = written.has_root_directory() ? written : folder / written;
          if (fs::weakly_canonical(resolved, error) == fs::weakly_canonical(oldPath, error)) {
            const fs::path base = fs::weakly_canonical(folder, error);
            // For example, book/b.kob including a file moved to book/part/moved.kob gets the text
            // part/moved.kob, relative to root/book.
            edit.add_change(utils::pathToUri(includer->documentPath),
                            TextEdit(includer->rangeOf(node), target.lexically_relative(base).generic_string()));
          }
          return true;
        });
      }
    }
    return texts(edit);
  }

 private:
  // The field under a position: its key and value text, and where the value sits in the document.
  struct Field {
    std::string key;
    std::string value;
    Location valueLocation;
  };

  // The documents of the project of the document, in path order, parsed.
  std::vector<const KobuDocument*> projectOf(const std::string& uri) {
    std::vector<const KobuDocument*> documents;
    // A document with no project yields no documents, so every answer from it is empty.
    const KobuProject* project = workspace.getProjectByDocument(workspace.getDocumentByUri(uri));
    if (project == nullptr) return documents;
    std::vector<std::string> uris;
    for (const IndexedDocument* document : project->index().documents()) uris.push_back(document->uri());
    for (const std::string& member : uris) documents.push_back(parsedDocument(member));
    return documents;
  }

  template <typename Visit>
  void forEachField(const KobuDocument& document, Visit&& visit) {
    // Each meta block has its own YAML tree. The field query runs over each, and fieldOf turns a
    // match into key and value nodes, skipping matches that are not fields.
    for (const auto& context : document.metaBlocks) {
      TSQueryCursorPtr cursor(ts_query_cursor_new());
      ts_query_cursor_exec(cursor.get(), fieldQuery.get(), ts_tree_root_node(context->tree.get()));
      TSQueryMatch match;
      while (ts_query_cursor_next_match(cursor.get(), &match)) {
        if (const auto field = MetaContext::fieldOf(fieldQuery.get(), match)) visit(*context, field->key, field->value);
      }
    }
  }

  template <typename Visit>
  void forEachDeclaration(const KobuDocument& document, const Reference& reference, Visit&& visit) {
    forEachField(document, [&](const MetaContext& context, TSNode key, TSNode value) {
      // An empty structure type or name in a reference matches any block; a non-empty one must
      // equal the block's parent type or structure name.
      if (!reference.structureType.empty() && reference.structureType != context.parentType) return;
      if (!reference.structureName.empty() && reference.structureName != context.structureName) return;
      if (document.getMetaNodeText(&context, key) == reference.metaKey) visit(context, value);
    });
  }

  // Documents are searched in project order and references in dialect order. Within one document
  // and reference the last matching declaration wins, and the first pair with any match ends the
  // search.
  Location declaration(const std::string& uri, const std::string& typeName, const std::string& value) {
    const std::vector<Reference>& references = workspace.dialect().getPossibleReferencesByTypeName(typeName);
    for (const KobuDocument* document : projectOf(uri)) {
      for (const Reference& reference : references) {
        std::optional<Location> last;
        forEachDeclaration(*document, reference, [&](const MetaContext& context, TSNode node) {
          if (document->getMetaNodeText(&context, node) == value) {
            last = Location(utils::pathToUri(document->documentPath), document->rangeOf(node, context.lineOffset));
          }
        });
        if (last) return *last;
      }
    }
    return empty();
  }

  // Finds the meta block whose rows contain the point, then the field touched by a one-column
  // range, with the row made relative to that block.
  std::optional<Field> fieldAt(const KobuDocument& document, TSPoint point) {
    const MetaContext* context = nullptr;
    for (const auto& block : document.metaBlocks) {
      // A block spans from its line offset to the last row of its tree, both ends inclusive.
      const uint32_t last = block->lineOffset + ts_node_end_point(ts_tree_root_node(block->tree.get())).row;
      if (block->lineOffset <= point.row && point.row <= last) {
        context = block.get();
        break;
      }
    }
    if (context == nullptr) return std::nullopt;
    const TSPoint relative{point.row - context->lineOffset, point.column};
    TSQueryCursorPtr cursor(ts_query_cursor_new());
    ts_query_cursor_set_point_range(cursor.get(), relative, TSPoint{relative.row, relative.column + 1});
    ts_query_cursor_exec(cursor.get(), fieldQuery.get(), ts_tree_root_node(context->tree.get()));
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor.get(), &match)) {
      if (const auto field = MetaContext::fieldOf(fieldQuery.get(), match)) {
        return Field{
            document.getMetaNodeText(context, field->key), document.getMetaNodeText(context, field->value),
            Location(utils::pathToUri(document.documentPath), document.rangeOf(field->value, context->lineOffset))};
      }
    }
    return std::nullopt;
  }

  Workspace& workspace;
  // The parser for this object's own parse of each text.
  Parser parser;
  // Owns each parsed document. std::map nodes do not move, so pointers handed out stay valid for
  // the life of this Walks.
  std::map<std::string, std::unique_ptr<KobuDocument>> parsed;
  // Every node kind a position can answer from: includes, short inline environments, both verbose
  // endings and meta blocks.
  const NodeQuery places{"placesQuery",
                         "(filename) @p (short_inner_environment) @p (verbose_inner_environment_hash_end) @p "
                         "(verbose_inner_environment_at_end) @p (meta_block) @p"};
  const NodeQuery metaBlocks{"metaBlocksQuery", "(meta_block) @b"};
  const NodeQuery inlines{"inlinesQuery",
                          "(short_inner_environment) @i (verbose_inner_environment_hash_end) @i "
                          "(verbose_inner_environment_at_end) @i"};
  const NodeQuery filenames{"filenamesQuery", "(filename) @f"};
  // Compiled against the YAML grammar because it runs on meta-block trees, not on document trees.
  const TSQueryPtr fieldQuery =
      utils::compileQuery(tree_sitter_yaml(), "fieldQuery", MetaContext::metaFieldQueryString);
};

// A workspace with the features that answer from it.
struct Engine {
  // Sets the dialect from its file, then loads every document under root.
  Engine(const fs::path& dialect, const fs::path& root) {
    workspace.setDialect(dialect.string());
    workspace.loadWorkspace(utils::pathToUri(root));
  }

  std::string definition(const std::string& uri, const Position& position) {
    // A filesystem_error from goToDefinition becomes throws, the text Walks::definition gives when
    // canonical fails.
    try {
      return text(navigator.goToDefinition(DefinitionParams(TextDocumentIdentifier(uri), position)));
    } catch (const fs::filesystem_error&) {
      return "throws";
    }
  }

  std::vector<std::string> references(const std::string& uri, const Position& position, bool includeDeclaration) {
    return texts(navigator.references(ReferenceParams(TextDocumentIdentifier(uri), position, includeDeclaration)));
  }

  std::vector<std::string> completion(const std::string& uri, const std::string& typeName) {
    std::vector<CompletionItem> items;
    const IndexedDocument* document = workspace.getDocumentByUri(uri);
    // A document outside any project completes to nothing, as it does in Walks::completion.
    if (document == nullptr || workspace.getProjectByDocument(document) == nullptr) return {};
    completer.completeValues(items, *document, typeName, Range(Position(0, 0), Position(0, 0)));
    std::vector<std::string> labels;
    for (const CompletionItem& item : items) labels.push_back(item.label);
    return labels;
  }

  Workspace workspace;
  // Declared after workspace, so it is constructed after the workspace it refers to.
  Navigator navigator{workspace};
  Completer completer{workspace};
};

class WorkspaceDifferentialTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs from sharing a folder.
    const std::string name = "kobu-differential-" + std::to_string(::getpid());
    root = fs::path(testing::TempDir()) / name;
    dialect = fs::path(testing::TempDir()) / (name + ".yaml");
    // Clears whatever an earlier run with the same id left behind.
    fs::remove_all(root);
    std::ofstream(dialect) << dialectText;
    // The three Kobfiles make projects at book, book/part and other, with book/part nested inside
    // book; loose and the root hold none.
    for (const char* kobfile : {"book/Kobfile", "book/part/Kobfile", "other/Kobfile"}) write(kobfile, "");
    for (const char* file : {"book/a.kob", "book/b.kob", "book/part/c.kob", "book/part/deep/d.kob",
                             "book/part/deep/e.kob", "loose/f.kob", "g.kob", "other/h.kob", "book/part/i.kob"}) {
      // Every document gets the same include names, relative to wherever it lies, so only some of
      // them can resolve.
      write(file, generated.document({"b.kob", "part/c.kob", "../a.kob", "deep/d.kob", "../../b.kob"}));
    }
    // The engine loads only after every file exists.
    engine = std::make_unique<Engine>(dialect, root);
  }

  void TearDown() override {
    fs::remove_all(root);
    fs::remove(dialect);
  }

  void write(const std::string& relative, const std::string& content) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << content;
  }

  std::string uri(const std::string& relative) const { return utils::pathToUri(root / relative); }

  // Every answer of the engine, at every position of every document on disk,
  // against the walks and against a fresh load of the files.
  void expectInStep(const std::string& step) {
    SCOPED_TRACE(step);
    // Built anew at each step, so it parses the texts as they stand after the change.
    Walks walks(engine->workspace);
    // A second engine, loaded from disk now, must agree with the one that followed the changes.
    Engine fresh(dialect, root);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.path().extension() == ".kob") files.push_back(entry.path());
    }
    // Sorting fixes the order in which files are checked.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string documentUri = utils::pathToUri(file);
      SCOPED_TRACE(file.lexically_relative(root).string());
      // Every file on disk must be known to the followed workspace; the ASSERT leaves the step
      // otherwise.
      ASSERT_NE(engine->workspace.getDocumentByUri(documentUri), nullptr);
      for (const std::string& typeName : typeNames) {
        const std::vector<std::string> completion = engine->completion(documentUri, typeName);
        ASSERT_EQ(completion, walks.completion(documentUri, typeName)) << typeName;
        ASSERT_EQ(completion, fresh.completion(documentUri, typeName)) << typeName;
      }
      const std::string source = engine->workspace.getDocumentByUri(documentUri)->document().source;
      Position position(0, 0);
      // Visits each byte offset up to and including the end, once per UTF-16 position.
      // Continuation bytes do not advance, a four-byte lead advances by two units, and any other
      // byte by one. A two-byte character therefore moves the position by one unit.
      for (size_t at = 0; at <= source.size(); ++at) {
        const std::string definition = engine->definition(documentUri, position);
        ASSERT_EQ(definition, walks.definition(documentUri, position)) << position.line << ":" << position.character;
        ASSERT_EQ(definition, fresh.definition(documentUri, position)) << position.line << ":" << position.character;
        for (const bool declaration : {true, false}) {
          const std::vector<std::string> references = engine->references(documentUri, position, declaration);
          ASSERT_EQ(references, walks.references(documentUri, position, declaration))
              << position.line << ":" << position.character;
          ASSERT_EQ(references, fresh.references(documentUri, position, declaration))
              << position.line << ":" << position.character;
        }
        // The end offset is queried, then the loop stops before reading past the text.
        if (at == source.size()) break;
        const unsigned char byte = static_cast<unsigned char>(source[at]);
        if (byte == '\n') {
          position = Position(position.line + 1, 0);
        } else if ((byte & 0xC0) != 0x80) {
          position.character += byte >= 0xF0 ? 2 : 1;
        }
      }
    }
  }

  // Moves files on disk, then in the workspace, which must rewrite the same
  // includes as comparing every include with each moved document; returns
  // how many documents the edit changes.
  size_t rename(const std::vector<std::pair<std::string, std::string>>& moves) {
    // The workspace is told the moves as uris, while the walk compares plain paths.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::pair<std::string, std::string>> paths;
    for (const auto& [from, to] : moves) {
      pairs.emplace_back(uri(from), uri(to));
      paths.emplace_back((root / from).string(), (root / to).string());
      fs::create_directories((root / to).parent_path());
      // Files move on disk before the workspace hears of them.
      fs::rename(root / from, root / to);
    }
    // What the workspace records for the moves feeds the navigator, whose edit must equal the
    // walk's edit.
    const WorkspaceEdit edit = engine->navigator.refactorDocumentReferences(engine->workspace.renameFiles(pairs));
    EXPECT_EQ(texts(edit), Walks(engine->workspace).includeEdits(paths));
    return edit.changes.size();
  }

  GeneratedText generated{11};
  fs::path root;
  fs::path dialect;
  std::unique_ptr<Engine> engine;
};

TEST_F(WorkspaceDifferentialTest, AnswersStayInStepWithEveryChange) {
  expectInStep("loaded");

  // Each edit writes the file and gives the workspace the same text, so the disk and the followed
  // buffers agree for the fresh load.
  for (const auto& [file, includable] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"book/a.kob", {"b.kob", "part/c.kob"}}, {"book/part/c.kob", {"../a.kob", "deep/d.kob"}}}) {
    std::string edited = generated.document(includable);
    write(file, edited);
    engine->workspace.documentDidChange(uri(file), edited);
  }
  expectInStep("edited");

  // New files arrive through openDocument, one inside a project and one outside any project.
  write("book/part/new.kob", generated.document({"c.kob"}));
  engine->workspace.openDocument(uri("book/part/new.kob"));
  write("loose/new.kob", generated.document({"f.kob"}));
  engine->workspace.openDocument(uri("loose/new.kob"));
  expectInStep("opened");

  // b.kob now includes a.kob and part/deep/d.kob by text, which the renames below must rewrite.
  write("book/b.kob", ".include a.kob\n.include part/deep/d.kob\n\n" + generated.document({"a.kob"}));
  fs::remove(root / "g.kob");
  // Held by two projects, then by none.
  fs::remove(root / "book/part/i.kob");
  // Reloading picks up the two removals and the new text of b.kob.
  engine->workspace.loadWorkspace(utils::pathToUri(root));
  expectInStep("loaded again");

  // book/b.kob includes book/a.kob from outside the project it moves into.
  EXPECT_GE(rename({{"book/a.kob", "book/part/moved.kob"}, {"loose/f.kob", "other/f.kob"}}), 1u);
  expectInStep("documents renamed");

  // book/b.kob includes book/part/deep/d.kob.
  EXPECT_GE(rename({{"book/part/deep/d.kob", "book/deep2/d.kob"}, {"book/part/deep/e.kob", "book/deep2/e.kob"}}), 1u);
  expectInStep("folder renamed");

  // Removed on disk, then reported, so the fresh load and the followed workspace both lose it.
  fs::remove(root / "loose/new.kob");
  engine->workspace.didDeleteFiles({uri("loose/new.kob")});
  expectInStep("deleted");

  // Rewriting the dialect file and setting it again changes which keys each type refers to, while
  // every document stays the same.
  std::ofstream(dialect) << otherDialectText;
  engine->workspace.setDialect(dialect.string());
  expectInStep("new dialect");
}

}  // namespace
