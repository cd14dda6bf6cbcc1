#include "index/IndexedDocument.h"

#include <algorithm>
#include <utility>

#include "base/utils.h"

IndexedDocument::IndexedDocument(std::filesystem::path path)
    : text(std::make_unique<KobuDocument>(std::move(path))), contributed(*text) {
  name();
}

void IndexedDocument::update(std::string& newText) {
  text->updateSource(newText);
  contributed = DocumentSlab(*text);
}

void IndexedDocument::takeContentOf(IndexedDocument& other) {
  std::filesystem::path path = std::move(text->documentPath);
  std::swap(text, other.text);
  std::swap(contributed, other.contributed);
  other.text->documentPath = std::move(text->documentPath);
  text->documentPath = std::move(path);
}

void IndexedDocument::moveTo(std::filesystem::path path) {
  text->documentPath = std::move(path);
  name();
}

void IndexedDocument::name() {
  fileUri = utils::pathToUri(text->documentPath);
  order = text->documentPath.string();
  std::replace(order.begin(), order.end(), '/', '\0');
}
