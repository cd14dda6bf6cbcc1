#include "document/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
};

}  // namespace

DocumentFile::DocumentFile(const std::filesystem::path& path) { readFrom(path); }

void DocumentFile::readFrom(const std::filesystem::path& path) {
  const auto fail = [&](const std::string& reason) {
    text.clear();
    problem = path.string() + ": " + reason;
  };
  const auto refuse = [&](const std::string& reason) {
    fail(reason);
    refused = true;
  };
  // Opening without blocking: a pipe with no writer must not stall the open;
  // what is opened is then checked, not the name, which may change meanwhile.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0) return fail(std::strerror(errno));
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    return refuse(S_ISDIR(status.st_mode) ? "a folder, not a document" : "not a regular file");
  if (static_cast<std::uintmax_t>(status.st_size) > sizeLimit) return refuse("larger than 64 MiB");
  // Read straight into the text; one byte more than the size shows whether
  // the file grew meanwhile.
  size_t size = 0;
  text.resize(static_cast<size_t>(status.st_size) + 1);
  for (;;) {
    if (size == text.size()) {
      // A file that grows while it is read is held to the same limit.
      if (text.size() > sizeLimit) return refuse("larger than 64 MiB");
      text.resize(std::min<size_t>(text.size() * 2, sizeLimit + 1));
    }
    const ssize_t count = ::read(file.fd, text.data() + size, text.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return fail(std::strerror(errno));
    if (count == 0) break;
    size += static_cast<size_t>(count);
  }
  text.resize(size);
}
