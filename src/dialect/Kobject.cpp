/*
 * Reads a kobject entry; its name must parse as a ".Type:" line's type.
 */
#include "dialect/Kobject.h"

void Kobject::deserialize(const YAML::Node& node, DialectReader& reader) {
  read(node, reader, NameSyntax::Kind::KobjectType);
}
