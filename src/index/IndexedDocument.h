#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "document/KobuDocument.h"
#include "index/DocumentSlab.h"

// A document as the workspace holds it: its text and syntax, the slab of
// what it contributes to the index, and the names it goes by. One object
// stands for one file, however many projects hold it.
class IndexedDocument {
 public:
  // Parses the text with the parser.
  IndexedDocument(std::filesystem::path path, std::string text, Parser& parser);

  IndexedDocument(const IndexedDocument&) = delete;
  IndexedDocument& operator=(const IndexedDocument&) = delete;

  // The text, whose syntax may be dropped: features read a document through
  // the workspace, which parses it again when it was.
  KobuDocument& document() { return *text; }
  const KobuDocument& document() const { return *text; }
  const UTF8toUTF16Mapping& mapping() const { return *text->utfMappings; }
  const DocumentSlab& slab() const { return contributed; }
  const std::filesystem::path& path() const { return text->documentPath; }
  const std::string& uri() const { return fileUri; }
  // Orders documents as their paths order: "/" sorts before every byte of a
  // file name.
  const std::string& sortKey() const { return order; }

  // Takes the content of the text and rebuilds everything from it.
  void update(std::string& text, Parser& parser);
  // Takes the slab again from the syntax, after the text was edited in place;
  // the syntax must be there.
  void updateSlab();
  // The same in two steps, so that an index reads the records the patch
  // replaces before it applies and the records it adds after: only the
  // nodes of the syntax that the edits reached are read again.
  DocumentSlab::Patch slabPatch() const;
  void applySlabPatch(DocumentSlab::Patch patch);
  // Takes the other document's text, syntax and slab; the path stays.
  void takeContentOf(IndexedDocument& other);
  // The same content under another path.
  void moveTo(std::filesystem::path path);

  // Whether an editor holds the document open: its syntax is then kept
  // between requests, while a closed document's is dropped.
  bool open = false;

 private:
  // Names the document after its path and resolves its includes from there.
  void name();
  void resolve(IncludeSite& include) const;

  std::unique_ptr<KobuDocument> text;
  DocumentSlab contributed;
  // The version of the text the slab was taken from.
  uint64_t slabVersion = 0;
  std::string fileUri;
  std::string order;
};

// Orders documents by path.
struct ByPath {
  bool operator()(const IndexedDocument* a, const IndexedDocument* b) const { return a->sortKey() < b->sortKey(); }
};
