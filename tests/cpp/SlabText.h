/*
 * Renders a DocumentSlab as plain text so that two slabs can be compared as strings. rangeString
 * and pointString write a span as "line:char-line:char", and slabString uses them to write one
 * line per record. Records go out in groups: structures, then meta blocks, fields, inlines and
 * includes.
 */
#pragma once

#include <sstream>
#include <string>

#include "index/DocumentSlab.h"

// A slab as text, for the tests that hold a patched slab against one taken
// whole: a failure reads as a diff of records.
inline std::string rangeString(const Range& range) {
  return std::to_string(range.start.line) + ":" + std::to_string(range.start.character) + "-" +
         std::to_string(range.end.line) + ":" + std::to_string(range.end.character);
}

// The same form for a pair of tree-sitter points, with row and column in place of line and
// character.
inline std::string pointString(TSPoint start, TSPoint end) {
  return std::to_string(start.row) + ":" + std::to_string(start.column) + "-" + std::to_string(end.row) + ":" +
         std::to_string(end.column);
}

// Every record of the slab, one a line.
inline std::string slabString(const DocumentSlab& slab) {
  std::ostringstream out;
  // Each group keeps the slab's own vector order, so two slabs holding the same records in a
  // different order read differently.
  for (const StructureSite& site : slab.structures) {
    out << "structure " << site.nodeType << " '" << site.typeWord << "' '" << site.title << "' "
        << rangeString(site.headerRange) << " " << rangeString(site.range) << " meta " << site.metaBlock << "\n";
  }
  for (const MetaBlockSite& site : slab.metaBlocks) {
    out << "meta " << pointString(site.start, site.end) << " rows " << site.firstRow << "-" << site.lastRow << " "
        << site.parentType << " " << site.structureName << " structure " << site.structure << " fields "
        << site.firstField << "-" << site.endField << "\n";
  }
  for (const FieldSite& site : slab.fields) {
    out << "field " << site.key << "=" << site.value << " " << pointString(site.start, site.end) << " "
        << rangeString(site.valueRange) << " meta " << site.metaBlock << "\n";
  }
  for (const InlineSite& site : slab.inlines) {
    // hasValue is streamed as a bool without boolalpha, so it prints as 1 or 0.
    out << "inline " << site.typeName << " " << site.hasValue << " " << site.value << " "
        << pointString(site.start, site.end) << " " << rangeString(site.valueRange) << "\n";
  }
  for (const IncludeSite& site : slab.includes) {
    out << "include " << site.fileName << " " << pointString(site.start, site.end) << " " << rangeString(site.range)
        << "\n";
  }
  // An empty slab gives an empty string.
  return out.str();
}

