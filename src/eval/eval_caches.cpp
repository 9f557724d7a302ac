// Which set of evaluation caches a Board uses.
#include "eval/eval_caches.h"

namespace tarvolen {

// Until Boards are searched by Workers, every thread keeps one set of its
// own, built on first use (after the start-up tables exist). A Worker's
// Board will use the Worker's set instead; the calling thread's set remains
// for Boards without a Worker.
EvalCaches& evalCachesOf(const Board& /*board*/) {
  thread_local EvalCaches threadCaches;
  return threadCaches;
}

}  // namespace tarvolen
