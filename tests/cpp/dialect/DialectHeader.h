#pragma once

#include <string>

// The required top-level entries of a dialect file, for test dialects to
// start from. It ends inside the list of environments, after the one that
// implicit_outer_environment names: a test dialect appends its own
// environments as further items, then its other keys.
inline const std::string dialectHeader = R"(name: test
version_code: 1
version_name: one
description: A test dialect.
implicit_outer_environment: paragraph
environments:
  - name: paragraph
    description: Plain text.
)";
