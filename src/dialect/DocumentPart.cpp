/*
 * Reads a document part entry; its name must parse as a heading's type.
 */
#include "dialect/DocumentPart.h"

void DocumentPart::deserialize(const YAML::Node& node, DialectReader& reader) {
  read(node, reader, NameSyntax::Kind::DocumentPartType);
}
