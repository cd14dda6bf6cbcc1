#include "dialect/DialectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <yaml-cpp/yaml.h>

#include "base/Utf8.h"

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor >= 0) ::close(descriptor);
  }
  int get() const { return descriptor; }

 private:
  int descriptor;
};

std::string quoted(const std::string& path) { return "'" + Utf8::printable(path) + "'"; }

[[noreturn]] void failSystem(const std::string& path, int error) {
  throw std::runtime_error("cannot read the dialect file " + quoted(path) + ": " + std::strerror(error));
}

[[noreturn]] void failTooLarge(const std::string& path) {
  throw std::runtime_error("the dialect file " + quoted(path) + " is larger than " +
                           std::to_string(DialectFile::maxBytes / (1024 * 1024)) + " MiB");
}

// Refuses what is not a regular file of at most maxBytes.
void checkStatus(const std::string& path, const struct stat& status) {
  if (S_ISDIR(status.st_mode)) {
    throw std::runtime_error("the dialect path " + quoted(path) + " is a folder, not a file");
  }
  if (!S_ISREG(status.st_mode)) {
    throw std::runtime_error("the dialect path " + quoted(path) + " is not a regular file");
  }
  if (static_cast<std::uintmax_t>(status.st_size) > DialectFile::maxBytes) failTooLarge(path);
}

}  // namespace

YAML::Node DialectFile::load(const std::string& path) {
  const std::string text = read(path);
  try {
    return YAML::Load(text);
  } catch (const YAML::ParserException& error) {
    // The parser quotes the offending character, which may be a lone byte.
    throw YAML::ParserException(error.mark, Utf8::printable(error.msg));
  }
}

std::string DialectFile::read(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw std::invalid_argument("the dialect path contains a NUL character");
  }
  // Checked before opening, so that no device or FIFO is ever opened, and
  // again on the open file, which may have been replaced in between.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) failSystem(path, errno);
  checkStatus(path, status);
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) failSystem(path, errno);
  if (::fstat(file.get(), &status) != 0) failSystem(path, errno);
  checkStatus(path, status);

  // The file may grow while it is read: never read past the limit.
  std::string text(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) {
      if (size > maxBytes) failTooLarge(path);
      text.resize(std::min<std::size_t>(std::max<std::size_t>(2 * size, 4096), maxBytes + 1));
    }
    const ssize_t count = ::read(file.get(), text.data() + size, text.size() - size);
    if (count < 0) {
      if (errno == EINTR) continue;
      failSystem(path, errno);
    }
    if (count == 0) break;
    size += static_cast<std::size_t>(count);
  }
  text.resize(size);
  return text;
}
