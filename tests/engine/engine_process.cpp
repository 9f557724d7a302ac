/*
 * Drives the engine binary in two ways: through a shell with files for input and output, or as a
 * forked child behind two pipes. A session's state is its process id and two descriptors, where -1
 * means absent or already closed, plus the bytes read beyond the last returned line. Lines are
 * sent and read in any order until finish closes the input, drains the output and reaps the child.
 * After that the process id is -1, so the destructor does not wait a second time.
 */
#include "engine/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvolen::testing {

namespace {
// A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

long long steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> EngineRun::lines() const {
  std::vector<std::string> result;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// If no scratch directory can be made, the result keeps its status of -1 and empty output.
EngineRun runEngineScript(const std::string& script, const std::string& arguments) {
  char directory[] = "/tmp/tarvolen-test-XXXXXX";
  EngineRun run;
  if (!mkdtemp(directory)) return run;
  const std::string base = directory;
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // shell opens it.
  std::ofstream(base + "/in") << script;
  // The time limit turns a hanging engine into a failing exit status instead of a stuck test.
  const std::string command = std::string("cd ") + base + " && timeout 120 " + TARVOLEN_BINARY + " " +
                              arguments + " < in > out 2> err";
  int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(base + "/out");
  run.err = slurp(base + "/err");
  std::system(("rm -rf " + base).c_str());
  return run;
}

EngineSession::EngineSession() {
  // A write to an engine that has died must fail, not end the test program.
  signal(SIGPIPE, SIG_IGN);
  int input[2], output[2];
  // Returning early leaves pid_ at -1, so started() is false.
  if (pipe(input) != 0) return;
  if (pipe(output) != 0) {
    close(input[0]);
    close(input[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    // The child must drop its copy of the input's write end, or it would never see the end of its
    // own input.
    close(input[0]);
    close(input[1]);
    close(output[0]);
    close(output[1]);
    execl(TARVOLEN_BINARY, TARVOLEN_BINARY, static_cast<char*>(nullptr));
    // Leaves without running the exit handlers or flushing the buffers copied from the test
    // program.
    _exit(127);
  }
  // With the parent's copy of the output's write end closed, reading reports the end once the
  // engine has exited.
  close(input[0]);
  close(output[1]);
  toEngine_ = input[1];
  fromEngine_ = output[0];
  if (pid_ < 0) {
    close(toEngine_);
    close(fromEngine_);
    toEngine_ = fromEngine_ = -1;
  }
}

EngineSession::~EngineSession() {
  if (pid_ > 0) finish(5000);
  if (fromEngine_ >= 0) close(fromEngine_);
}

// Loops because a pipe may take only part of the text; with the input closed the line is dropped.
void EngineSession::send(const std::string& line) {
  if (toEngine_ < 0) return;
  const std::string text = line + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(toEngine_, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += size_t(n);
  }
}

bool EngineSession::readLine(std::string& line, int timeoutMs) {
  const long long deadline = steadyMs() + timeoutMs;
  while (true) {
    // Buffered lines are served before the clock is checked, so even a timeout of 0 returns one
    // that is complete.
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    const long long left = deadline - steadyMs();
    if (fromEngine_ < 0 || left <= 0) return false;
    pollfd request{fromEngine_, POLLIN, 0};
    // A timeout or an interrupted wait goes back to the deadline check above.
    if (poll(&request, 1, int(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fromEngine_, buffer, sizeof(buffer));
    if (n <= 0) {
      close(fromEngine_);
      fromEngine_ = -1;
      return false;
    }
    pending_.append(buffer, size_t(n));
  }
}

bool EngineSession::readUntil(const std::string& prefix, std::vector<std::string>& lines,
                              int timeoutMs) {
  // One deadline covers all lines, so steady chatter from the engine cannot extend the wait.
  const long long deadline = steadyMs() + timeoutMs;
  std::string line;
  while (readLine(line, int(std::max(0LL, deadline - steadyMs())))) {
    lines.push_back(line);
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

int EngineSession::finish(int timeoutMs) {
  if (toEngine_ >= 0) {
    close(toEngine_);
    toEngine_ = -1;
  }
  if (pid_ <= 0) return -1;
  const long long deadline = steadyMs() + timeoutMs;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (steadyMs() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    // Keep reading, so that an engine still writing never blocks on a full pipe.
    std::string ignored;
    // Once the output is closed readLine returns at once; the short sleep keeps this loop from
    // spinning.
    if (!readLine(ignored, 10)) usleep(1000);
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tarvolen::testing
