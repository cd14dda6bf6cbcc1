#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "index/IndexedDocument.h"

// Reads, parses and takes the slabs of many documents at once, on a pool of
// worker threads that each own their parsers, while the calling thread
// waits and works along. The results are those of loading the documents one
// by one, in the order of the paths; each document comes without its syntax,
// which it can parse again when something reads it.
class DocumentLoader {
 public:
  struct Loaded {
    // Null when the file could not be read; problem then says why.
    std::unique_ptr<IndexedDocument> document;
    std::string problem;
  };

  // At most `threads` threads in all, the calling one included.
  static std::vector<Loaded> load(const std::vector<std::filesystem::path>& paths, unsigned threads);
};
