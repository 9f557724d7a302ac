// The output lock: one process-wide mutex that every writer of standard output
// takes after start-up, so that a line (or a block of lines, such as the "uci"
// reply) from one thread is never interleaved with another thread's output.
// The identification line at start-up is written before any other thread
// exists and is the only write that does not take it.
#pragma once

#include <mutex>
#include <string>

namespace tarvolen {

// The lock itself, created on first use and destroyed at exit. Callers that
// must write several pieces as one block hold it themselves.
std::mutex& outputMutex();

// Takes the lock, writes the text and an end of line (which flushes) to
// standard output, and releases the lock.
void writeBlock(const std::string& text);

}  // namespace tarvolen
