// A read-only memory mapping of a whole file: the tablebase files are used in
// place, never copied. A MappedFile owns its mapping and releases it when it
// is reset or destroyed; it is moved, never copied.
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

  enum Outcome { MAPPED, MISSING, EMPTY };
  // Maps the file read-only. A file that opens but cannot be mapped is an
  // unrecoverable condition: the message goes to standard error and the
  // process ends with status 1.
  Outcome map(const std::string& path);
  void reset();

  const uint8_t* data() const { return base; }
  size_t size() const { return length; }
  bool isMapped() const { return base != nullptr; }

 private:
  const uint8_t* base = nullptr;
  size_t length = 0;
};

// Can the file be opened for reading?
bool fileOpens(const std::string& path);

}  // namespace tarvolen
