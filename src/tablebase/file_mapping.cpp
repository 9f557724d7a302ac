// POSIX read-only mapping behind MappedFile.
#include "tablebase/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace tarvolen {

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    reset();
    base = other.base;
    length = other.length;
    other.base = nullptr;
    other.length = 0;
  }
  return *this;
}

MappedFile::Outcome MappedFile::map(const std::string& path) {
  reset();
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return MISSING;
  struct stat info;
  if (::fstat(descriptor, &info) != 0) {
    std::cerr << "CreateFileMapping() failed" << std::endl;
    std::exit(1);
  }
  // An empty file has nothing to map; the caller treats it as a broken table.
  if (info.st_size <= 0) {
    ::close(descriptor);
    return EMPTY;
  }
  void* view = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
  const int error = errno;
  ::close(descriptor);
  if (view == MAP_FAILED) {
    std::cerr << "MapViewOfFile() failed, name = " << path << ", error = " << error << std::endl;
    std::exit(1);
  }
  base = static_cast<const uint8_t*>(view);
  length = size_t(info.st_size);
  return MAPPED;
}

void MappedFile::reset() {
  if (base) ::munmap(const_cast<uint8_t*>(base), length);
  base = nullptr;
  length = 0;
}

bool fileOpens(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

}  // namespace tarvolen
