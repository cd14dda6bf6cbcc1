#pragma once

#include <string>

// The five required top-level entries of a dialect file, for test dialects to
// start from.
inline const std::string dialectHeader = R"(name: test
version_code: 1
version_name: one
description: A test dialect.
implicit_outer_environment: paragraph
)";
