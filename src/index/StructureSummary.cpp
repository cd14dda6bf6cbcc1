/*
 * Gathers once what names a structure: a part's heading title, or else its meta block's first
 * "title" field, falling back to the first "caption", and as label the first field whose key the
 * dialect says is referenced. Keeps references into the slab, which must outlive the summary.
 */
#include "index/StructureSummary.h"

StructureSummary::StructureSummary(const DocumentSlab& slab, uint32_t index, const DialectManager& dialect)
    : structure(slab.structures[index]) {
  if (isDocumentPart()) titleText = structure.title;
  if (structure.metaBlock == StructureSite::noMetaBlock) return;
  const MetaBlockSite& block = slab.metaBlocks[structure.metaBlock];
  std::string caption;
  for (uint32_t i = block.firstField; i < block.endField; ++i) {
    const FieldSite& field = slab.fields[i];
    const std::string key = unquoted(field.key);
    // The dialect is asked with the key as written; only the title and caption tests use it
    // unquoted.
    if (labelSite == nullptr && dialect.isReferencedMetaKey(field.key)) labelSite = &field;
    if (!isDocumentPart() && titleText.empty() && key == "title") titleText = unquoted(field.value);
    if (caption.empty() && key == "caption") caption = unquoted(field.value);
  }
  if (!isDocumentPart() && titleText.empty()) titleText = std::move(caption);
  if (labelSite != nullptr) labelText = unquoted(labelSite->value);
}

std::string StructureSummary::unquoted(const std::string& value) {
  // Only a matching pair goes: 'a' and "a" both give a, while "a' or a lone quote stay as written.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string StructureSummary::name() const {
  const std::string& rest = titleText.empty() ? labelText : titleText;
  // A heading the parser could not read may lack its type word.
  if (structure.typeWord.empty()) return rest.empty() ? structure.nodeType : rest;
  return rest.empty() ? structure.typeWord : structure.typeWord + " " + rest;
}

SymbolKind StructureSummary::kind() const {
  if (isDocumentPart()) return SymbolKind::Module;
  return structure.nodeType == "kobject" ? SymbolKind::Struct : SymbolKind::Object;
}
