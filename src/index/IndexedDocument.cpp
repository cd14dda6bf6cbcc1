#include "index/IndexedDocument.h"

#include <algorithm>
#include <utility>

#include "base/utils.h"

IndexedDocument::IndexedDocument(std::filesystem::path path, std::string source, Parser& parser)
    : text(std::make_unique<KobuDocument>(std::move(path), std::move(source), parser)), contributed(*text) {
  name();
}

void IndexedDocument::update(std::string& newText, Parser& parser) {
  text->updateSource(newText, parser);
  contributed = DocumentSlab(*text);
  name();
}

void IndexedDocument::updateSlab() {
  contributed = DocumentSlab(*text);
  name();
}

void IndexedDocument::takeContentOf(IndexedDocument& other) {
  std::filesystem::path path = std::move(text->documentPath);
  std::swap(text, other.text);
  std::swap(contributed, other.contributed);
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
  std::replace(order.begin(), order.end(), '/', '\0');
  const std::filesystem::path folder = text->documentPath.parent_path();
  for (IncludeSite& include : contributed.includes) {
    const std::filesystem::path written = include.fileName;
    include.target = utils::pathKey(written.has_root_directory() ? written : folder / written);
  }
}
