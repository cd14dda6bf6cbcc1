#pragma once

#include <tree_sitter/api.h>

#include <string>

#include "base/Protocol.h"

// A place in the text that may name a value: the body of a short inner
// environment, or the label after "#" or "@" of a verbose one.
struct InlineSite {
  // The environment's type as written, or "#" or "@".
  std::string typeName;
  // The body or label as written.
  std::string value;
  // False for a short inner environment without a body.
  bool hasValue = false;
  // The node a cursor finds it by, in document rows and byte columns: the
  // whole short inner environment, or the label.
  TSPoint start{0, 0};
  TSPoint end{0, 0};
  // The body or label, in document rows and UTF-16 columns.
  Range valueRange{{0, 0}, {0, 0}};
};
