#include "dialect/DocumentPart.h"

void DocumentPart::deserialize(const YAML::Node& node) { read(node, "DocumentPart"); }
