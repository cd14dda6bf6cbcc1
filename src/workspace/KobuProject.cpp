#include "workspace/KobuProject.h"

#include <algorithm>
#include <utility>

#include "base/utils.h"

KobuProject::KobuProject(const DialectManager& dialect) : dialect(&dialect) {}

KobuProject::KobuProject(const std::filesystem::path& folder, const DialectManager& dialect)
    : projectFolderPath(folder), dialect(&dialect) {
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".kob") loadDocument(entry.path());
  }
}

void KobuProject::loadDocument(const std::filesystem::path& path) {
  documents.insert_or_assign(utils::pathKey(path), std::make_shared<DialectedKobuDocument>(path, *dialect));
}

void KobuProject::addDocument(std::shared_ptr<DialectedKobuDocument> document) {
  std::string key = utils::pathKey(document->documentPath);
  documents.insert_or_assign(std::move(key), std::move(document));
}

DialectedKobuDocument* KobuProject::getDocument(const std::string& key) const {
  const auto found = documents.find(key);
  return found == documents.end() ? nullptr : found->second.get();
}

DialectedKobuDocument* KobuProject::getDocument(const KobuDocument* document) const {
  return getDocumentShared(document).get();
}

std::shared_ptr<DialectedKobuDocument> KobuProject::getDocumentShared(const KobuDocument* document) const {
  if (document == nullptr) return nullptr;
  const auto found = documents.find(utils::pathKey(document->documentPath));
  return found == documents.end() ? nullptr : found->second;
}

std::vector<DialectedKobuDocument*> KobuProject::getAllDocuments() const {
  std::vector<DialectedKobuDocument*> all;
  all.reserve(documents.size());
  for (const auto& [key, document] : documents) all.push_back(document.get());
  std::sort(all.begin(), all.end(), [](const DialectedKobuDocument* a, const DialectedKobuDocument* b) {
    return a->documentPath < b->documentPath;
  });
  return all;
}

void KobuProject::deleteDocument(const KobuDocument* document) {
  if (document != nullptr) documents.erase(utils::pathKey(document->documentPath));
}
