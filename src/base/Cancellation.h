#pragma once

#include <atomic>
#include <cstdint>

// Lets one thread stop the request another thread runs. The running thread
// watches a cancellation while it serves a request; the long loops of the
// engine (parses, tree walks, query matches, loops over documents) call
// checkpoint(), which throws RequestCancelled once the request being watched
// was cancelled. Each request bears a token, so that a cancellation meant
// for a request that has just ended never stops the next one.
class Cancellation {
 public:
  // The calling thread serves the request `token` under this cancellation
  // until finish(); work outside start()/finish() is never cancelled.
  void start(uint64_t token) noexcept;
  void finish() noexcept;

  // From any thread: stops the request `token` if it is the one running.
  void cancel(uint64_t token) noexcept;

  // Whether the request the calling thread serves was cancelled.
  static bool requested() noexcept;
  static void checkpoint();

  // While one lives, the calling thread's work is not cancelled: a change of
  // a document stopped half-way would leave its text and its tree apart.
  class Shield {
   public:
    Shield() noexcept;
    ~Shield();
    Shield(const Shield&) = delete;
    Shield& operator=(const Shield&) = delete;

   private:
    const Cancellation* hidden;
  };

 private:
  bool cancelled() const noexcept;

  std::atomic<uint64_t> running{0};
  std::atomic<uint64_t> cancelledToken{0};
};
