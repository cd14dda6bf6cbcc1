#include "workspace/DocumentLoader.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "document/DocumentFile.h"
#include "document/Parser.h"

std::vector<DocumentLoader::Loaded> DocumentLoader::load(const std::vector<std::filesystem::path>& paths,
                                                         unsigned threads) {
  std::vector<Loaded> loaded(paths.size());
  std::vector<std::exception_ptr> failures(paths.size());
  std::atomic<size_t> next{0};
  // Each worker takes the next path until none is left; every result has a
  // slot of its own, so the workers share nothing else.
  const auto work = [&] {
    Parser parser;
    for (size_t i = next++; i < paths.size(); i = next++) {
      try {
        DocumentFile file(paths[i]);
        if (!file.read()) {
          loaded[i].problem = std::move(file.problem);
          continue;
        }
        loaded[i].document = std::make_unique<IndexedDocument>(paths[i], std::move(file.text), parser);
        loaded[i].document->document().dropSyntax();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> workers;
  const size_t helpers = std::min<size_t>(threads > 0 ? threads - 1 : 0, paths.size() / 2);
  try {
    for (size_t i = 0; i < helpers; ++i) {
      workers.emplace_back([&] {
        // A parser that cannot be made takes no path; the calling thread,
        // which makes one too, reports why.
        try {
          work();
        } catch (...) {
        }
      });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones there are do the work.
  }
  std::exception_ptr callerFailure;
  try {
    work();
  } catch (...) {
    callerFailure = std::current_exception();
  }
  for (std::thread& worker : workers) worker.join();
  if (callerFailure) std::rethrow_exception(callerFailure);
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return loaded;
}
