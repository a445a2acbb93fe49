#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "OutputFile.h"

namespace output_file {

bool isFifo(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

std::FILE* openForWriting(const char* path) {
  if (!isFifo(path)) return std::fopen(path, "w");
  // Without a reader this fails with ENXIO at once instead of waiting for one.
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return file;
}

long writeSome(std::FILE* file, const char* text, std::size_t length) {
  const ssize_t n = ::write(::fileno(file), text, length);
  if (n >= 0) return static_cast<long>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

void waitWritable(std::FILE* file, int timeoutMs) {
  struct pollfd p = {::fileno(file), POLLOUT, 0};
  ::poll(&p, 1, timeoutMs);
}

}  // namespace output_file
