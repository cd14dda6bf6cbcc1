#include "dialect/Kobject.h"

void Kobject::deserialize(const YAML::Node& node) { read(node, "Kobject"); }
