#pragma once

#include <stdexcept>

// A request the engine will not carry out as asked, such as a rename to a name
// that cannot be written everywhere it must go. The message says why, in
// words meant for the writer.
class RequestRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
