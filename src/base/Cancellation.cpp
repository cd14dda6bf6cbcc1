/*
 * A thread-local pointer names the cancellation that the calling thread watches; start sets it and
 * finish clears it. A request is cancelled when the running token is nonzero and equals the last
 * token given to cancel. A Shield hides the pointer and restores it when the Shield is destroyed.
 */
#include "base/Cancellation.h"

#include "base/RequestCancelled.h"

namespace {

thread_local const Cancellation* watched = nullptr;

}  // namespace

void Cancellation::start(uint64_t token) noexcept {
  running.store(token);
  watched = this;
}

void Cancellation::finish() noexcept {
  watched = nullptr;
  running.store(0);
}

// Only the latest token is kept: cancel(5) followed by cancel(6) leaves request 5 running unless a
// checkpoint ran between the two calls.
void Cancellation::cancel(uint64_t token) noexcept { cancelledToken.store(token); }

bool Cancellation::cancelled() const noexcept {
  const uint64_t token = running.load(std::memory_order_relaxed);
  return token != 0 && cancelledToken.load(std::memory_order_relaxed) == token;
}

bool Cancellation::requested() noexcept { return watched != nullptr && watched->cancelled(); }

void Cancellation::checkpoint() {
  if (requested()) throw RequestCancelled();
}

Cancellation::Shield::Shield() noexcept : hidden(watched) { watched = nullptr; }

Cancellation::Shield::~Shield() { watched = hidden; }
