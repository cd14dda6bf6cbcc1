#pragma once

#include <cstdint>
#include <string>

#include "base/Protocol.h"

// A document part, a kobject, or another structure that carries a meta
// block: what an outline of the document shows. Ranges are in document rows
// and UTF-16 columns.
struct StructureSite {
  static constexpr uint32_t noMetaBlock = UINT32_MAX;

  // The syntax node's type: document_part, kobject, an outer environment's
  // or text_block.
  std::string nodeType;
  // As written; empty for a structure without one.
  std::string typeWord;
  // A document part's title as written; empty for every other structure.
  std::string title;
  // From the structure's start to the end of its title or type word.
  Range headerRange{{0, 0}, {0, 0}};
  Range range{{0, 0}, {0, 0}};
  // Its meta block among the document's, or noMetaBlock.
  uint32_t metaBlock = noMetaBlock;
};
