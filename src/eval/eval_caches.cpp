// Which set of evaluation caches a Board uses.
#include "eval/eval_caches.h"

namespace tarvolen {

// A Worker's Board uses the Worker's own set (only that Worker's thread
// evaluates it). Every other Board uses a set of the calling thread, built on
// the thread's first call (after the start-up tables exist).
EvalCaches& evalCachesOf(const Board& board) {
  if (board.worker) return *workerEvalCaches(board.worker);
  thread_local EvalCaches threadCaches;
  return threadCaches;
}

}  // namespace tarvolen
