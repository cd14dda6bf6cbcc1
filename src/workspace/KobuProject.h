#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/DialectedKobuDocument.h"

// The documents that belong together: every Kobu document under a project
// folder (one holding a "Kobfile"), or, for a fall-back project, those that no
// project folder claims. Documents are stored under their key, the ASCII
// lower-cased text of their path, so that URIs differing in case find them.
class KobuProject {
 public:
  // A fall-back project: no folder, no documents. Documents are indexed with
  // the dialect, which outlives the project.
  explicit KobuProject(const DialectManager& dialect);
  // Loads every ".kob" file under the folder, nested project folders included.
  KobuProject(const std::filesystem::path& folder, const DialectManager& dialect);

  KobuProject(const KobuProject&) = delete;
  KobuProject& operator=(const KobuProject&) = delete;

  // Reads, parses and indexes the file, replacing any document of that key.
  void loadDocument(const std::filesystem::path& path);
  // Stores the document under the key of its own path.
  void addDocument(std::shared_ptr<DialectedKobuDocument> document);

  DialectedKobuDocument* getDocument(const std::string& key) const;
  // This project's document with the same path as the given one, which may be
  // another object (the copy a nested project holds).
  DialectedKobuDocument* getDocument(const KobuDocument* document) const;
  std::shared_ptr<DialectedKobuDocument> getDocumentShared(const KobuDocument* document) const;
  // Each document once, ordered by path.
  std::vector<DialectedKobuDocument*> getAllDocuments() const;
  // Removes whatever document is stored under the given document's path.
  void deleteDocument(const KobuDocument* document);

  std::unordered_map<std::string, std::shared_ptr<DialectedKobuDocument>> documents;
  std::optional<std::filesystem::path> projectFolderPath;

 private:
  const DialectManager* dialect;
};
