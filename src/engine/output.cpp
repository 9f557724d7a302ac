/*
 * Serialises output through one mutex, which writeBlock holds until its text is flushed.
 */
#include "engine/output.h"

#include <iostream>

namespace tarvolen {

std::mutex& outputMutex() {
  static std::mutex lock;
  return lock;
}

void writeBlock(const std::string& text) {
  std::lock_guard<std::mutex> guard(outputMutex());
  std::cout << text << std::endl;
}

}  // namespace tarvolen
