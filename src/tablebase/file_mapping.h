// A read-only memory mapping of a whole file: the tablebase files are used in
// place, never copied. A MappedFile owns its mapping and releases it when it
// is reset or destroyed; it is moved, never copied.
//
// Only regular files are tables. A FIFO, a directory or a device with a
// table's name is never opened for reading in the usual blocking way, so it
// can neither hang the engine nor be handed to the mapping call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvolen {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { reset(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept { *this = static_cast<MappedFile&&>(other); }
  MappedFile& operator=(MappedFile&& other) noexcept;

  enum Outcome {
    MAPPED,
    EMPTY,        // a regular file with nothing in it
    UNOPENABLE,   // the file cannot be opened (gone, or not readable)
    NOT_REGULAR,  // the name stands for a FIFO, a directory, a device...
    UNMAPPABLE,   // the system refused the mapping
  };
  // Maps the file read-only. Nothing here ends the process: every outcome but
  // MAPPED leaves the object empty, with the system's error code in
  // `lastError` where there is one.
  Outcome map(const std::string& path);
  void reset();

  const uint8_t* data() const { return base; }
  size_t size() const { return length; }
  bool isMapped() const { return base != nullptr; }
  int lastError() const { return error; }

 private:
  const uint8_t* base = nullptr;
  size_t length = 0;
  int error = 0;
};

// The one-line report of a map that failed with `outcome`, such as
// "MapViewOfFile() failed, name = /tb/KQvK.rtbw, error = 19".
std::string failureText(MappedFile::Outcome outcome, const std::string& path, int error);

// Does the path name a regular file (after following symbolic links) that we
// may read? Looks at the directory entry only; the file is not opened.
bool isReadableRegularFile(const std::string& path);

}  // namespace tarvolen
