// POSIX read-only mapping behind MappedFile.
#include "tablebase/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvolen {

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    reset();
    base = other.base;
    length = other.length;
    error = other.error;
    other.base = nullptr;
    other.length = 0;
  }
  return *this;
}

MappedFile::Outcome MappedFile::map(const std::string& path) {
  reset();
  error = 0;
  // O_NONBLOCK: should the name have become a FIFO since it was registered,
  // the open returns at once instead of waiting for a writer.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return UNOPENABLE;
  }
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = errno;
    ::close(descriptor);
    return NOT_REGULAR;
  }
  // An empty file has nothing to map; the caller treats it as a broken table.
  if (info.st_size <= 0) {
    ::close(descriptor);
    return EMPTY;
  }
  void* view = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
  error = errno;
  ::close(descriptor);
  if (view == MAP_FAILED) return UNMAPPABLE;
  error = 0;
  base = static_cast<const uint8_t*>(view);
  length = size_t(info.st_size);
  return MAPPED;
}

void MappedFile::reset() {
  if (base) ::munmap(const_cast<uint8_t*>(base), length);
  base = nullptr;
  length = 0;
}

std::string failureText(MappedFile::Outcome outcome, const std::string& path, int error) {
  switch (outcome) {
    case MappedFile::UNOPENABLE:
      return "Cannot open table file " + path + ", error = " + std::to_string(error);
    case MappedFile::NOT_REGULAR:
      return "CreateFileMapping() failed, name = " + path + " is not a regular file";
    case MappedFile::UNMAPPABLE:
      return "MapViewOfFile() failed, name = " + path + ", error = " + std::to_string(error);
    default: return "Corrupted table in file " + path;
  }
}

bool isReadableRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

}  // namespace tarvolen
