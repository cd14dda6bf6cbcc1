/*
 * Holds a document's text and its slab together and notes the text version the slab was taken
 * from. Every change of path or content renames the document and resolves its includes again.
 */
#include "index/IndexedDocument.h"

#include <algorithm>
#include <utility>

#include "base/utils.h"

IndexedDocument::IndexedDocument(std::filesystem::path path, std::string source, Parser& parser)
    : text(std::make_unique<KobuDocument>(std::move(path), std::move(source), parser)),
      contributed(*text),
      slabVersion(text->version()) {
  name();
}

void IndexedDocument::update(std::string& newText, Parser& parser) {
  text->updateSource(newText, parser);
  contributed = DocumentSlab(*text);
  slabVersion = text->version();
  name();
}

void IndexedDocument::updateSlab() { applySlabPatch(slabPatch()); }

DocumentSlab::Patch IndexedDocument::slabPatch() const {
  return contributed.patchFor(*text, text->changesSince(slabVersion));
}

void IndexedDocument::applySlabPatch(DocumentSlab::Patch patch) {
  const uint32_t first = patch.includes.first;
  const size_t added = patch.piece->includes.size();
  contributed.apply(std::move(patch));
  slabVersion = text->version();
  // Only the added includes need resolving; kept ones keep the target they got under the same
  // path.
  for (size_t i = first; i < first + added; ++i) resolve(contributed.includes[i]);
}

void IndexedDocument::takeContentOf(IndexedDocument& other) {
  std::filesystem::path path = std::move(text->documentPath);
  std::swap(text, other.text);
  std::swap(contributed, other.contributed);
  std::swap(slabVersion, other.slabVersion);
  // The texts are swapped whole, so each object hands the other's path back and keeps its own.
  other.text->documentPath = std::move(text->documentPath);
  text->documentPath = std::move(path);
  name();
}

void IndexedDocument::moveTo(std::filesystem::path path) {
  text->documentPath = std::move(path);
  name();
}

void IndexedDocument::name() {
  fileUri = utils::pathToUri(text->documentPath);
  order = text->documentPath.string();
  // With each '/' turned into '\0', a separator sorts before any byte: "a/b" orders before "a-b".
  std::replace(order.begin(), order.end(), '/', '\0');
  for (IncludeSite& include : contributed.includes) resolve(include);
}

void IndexedDocument::resolve(IncludeSite& include) const {
  const std::filesystem::path written = include.fileName;
  // A written path with a root is taken as it stands; otherwise it is taken from the document's
  // folder.
  include.target = utils::pathKey(written.has_root_directory() ? written : text->documentPath.parent_path() / written);
}
