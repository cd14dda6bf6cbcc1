#pragma once

#include <stdexcept>

// The request was cancelled while it ran: whoever asked no longer wants its
// answer, so it stopped at its next checkpoint and gives none.
class RequestCancelled : public std::runtime_error {
 public:
  RequestCancelled() : std::runtime_error("Request cancelled") {}
};
