#pragma once

#include <cstdint>
#include <string>

#include "dialect/DialectManager.h"
#include "index/DocumentSlab.h"

// How features name one structure of a document to a writer: by its type
// word and title, or by its type word and label when it has no title.
//
// A document part's title is the one on its heading; any other structure's
// is the value of a "title" or "caption" field of its meta block. Its label
// is the first field of its meta block whose key a reference of the dialect
// names. Values are shown without the quotes YAML may have put around them.
class StructureSummary {
 public:
  StructureSummary(const DocumentSlab& slab, uint32_t structure, const DialectManager& dialect);

  // The value without the quotes around it.
  static std::string unquoted(const std::string& value);

  const StructureSite& site() const { return structure; }
  const std::string& title() const { return titleText; }
  // Empty when the structure has no label; labelField() is then null.
  const std::string& label() const { return labelText; }
  const FieldSite* labelField() const { return labelSite; }
  bool isDocumentPart() const { return structure.nodeType == "document_part"; }
  // Parts as modules, kobjects as structs, everything else as objects.
  SymbolKind kind() const;
  // "Section Writing paragraphs", "Theorem thm-growth", or the type word
  // alone; a structure without a type word (a paragraph) goes by its label,
  // and one without either by its kind of node: never empty.
  std::string name() const;

 private:
  const StructureSite& structure;
  std::string titleText;
  std::string labelText;
  const FieldSite* labelSite = nullptr;
};
