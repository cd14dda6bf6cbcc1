#pragma once

#include <tree_sitter/api.h>

#include <string>

#include "base/Protocol.h"

// The file name of an include statement.
struct IncludeSite {
  // As written.
  std::string fileName;
  // The key of the path it names, resolved against the including document's
  // folder as written, links not followed.
  std::string target;
  // The file name, in document rows and byte columns, and in UTF-16 columns.
  TSPoint start{0, 0};
  TSPoint end{0, 0};
  Range range{{0, 0}, {0, 0}};
};
