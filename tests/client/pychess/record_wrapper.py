#!/usr/bin/python3
# Stands in front of the engine as the command PyChess starts, and writes
# every line PyChess sends ("> ") and the engine answers ("< ") with the time
# since start to a log of its own. Register it in PyChess's engines.json in
# place of the binary; pychess_replay_test.py --from-raw turns such a log into
# a conversation the replay test reads.
#
# Environment: TARVOLEN_ENGINE (the binary, default build/tarvolen beside the
# source tree), TARVOLEN_RECORD_DIR (where the logs go, default /tmp).

import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE = os.environ.get("TARVOLEN_ENGINE", os.path.join(HERE, "..", "..", "..", "build", "tarvolen"))
LOG_DIR = os.environ.get("TARVOLEN_RECORD_DIR", "/tmp")


def main():
  start = time.time()
  path = os.path.join(LOG_DIR, "uci-%d-%d.log" % (int(start), os.getpid()))
  log = open(path, "w", buffering=1)
  lock = threading.Lock()

  def note(tag, line):
    with lock:
      log.write("%8.3f %s %s\n" % (time.time() - start, tag, line.rstrip("\n")))

  engine = subprocess.Popen([ENGINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

  def pump():
    for line in engine.stdout:
      note("<", line)
      sys.stdout.write(line)
      sys.stdout.flush()
    note("#", "engine exited with %s" % engine.wait())

  reader = threading.Thread(target=pump, daemon=True)
  reader.start()
  for line in sys.stdin:
    note(">", line)
    try:
      engine.stdin.write(line)
      engine.stdin.flush()
    except BrokenPipeError:
      break
  note("#", "input closed")
  try:
    engine.stdin.close()
  except BrokenPipeError:
    pass
  reader.join(5)


if __name__ == "__main__":
  main()
