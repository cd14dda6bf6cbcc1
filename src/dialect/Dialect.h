#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialect/DocumentPart.h"
#include "dialect/Environment.h"
#include "dialect/Kobject.h"
#include "dialect/Shorthand.h"

namespace YAML {
class Node;
}

// The vocabulary of one dialect file. Filled once by deserialize, then only read.
class Dialect {
 public:
  // Throws std::runtime_error naming the place and the fault of the first
  // entry that is missing, of the wrong type, unknown, repeated, not valid
  // UTF-8 or not writable in a document (see DialectReader). Faults that do
  // not stop the dialect from working go to `warnings`, in the same form.
  void deserialize(const YAML::Node& root);

  std::string name;
  std::string versionCode;
  std::string versionName;
  std::string description;
  std::string implicitOuterEnvironment;
  std::vector<std::shared_ptr<DocumentPart>> documentParts;
  std::vector<std::shared_ptr<Kobject>> kobjects;
  std::vector<std::shared_ptr<Environment>> environments;
  // Empty when the file declares no such shorthand.
  std::shared_ptr<Shorthand> hashShorthand;
  std::shared_ptr<Shorthand> atShorthand;
  std::vector<std::string> warnings;
};
