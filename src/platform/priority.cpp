#include "platform/priority.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tv::platform {

namespace {

// Nice 10 weighs about a tenth of the default: a long read still moves on a
// busy PC, and a counter command beside it hardly waits for a core.
constexpr int kLongReadNice = 10;

thread_local bool t_may_lower = false;
thread_local bool t_lowered = false;

}  // namespace

void allow_lowering() { t_may_lower = true; }

void lower_for_long_read() {
  if (!t_may_lower || t_lowered) return;
  t_lowered = true;  // also when refused: the thread ends after its task either way
  // On Linux the priority of the thread alone: `who` is its id.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLongReadNice);
}

bool thread_lowered() { return t_lowered; }

void hold_freed_memory() {
  // Blocks mapped alone only above 32 MiB: the most the allocator raises
  // that to by itself as large blocks are freed, here from the start, so a
  // long read's blocks are not mapped and unmapped each time.
  constexpr int kMapAbove = 32 << 20;
  (void)mallopt(M_MMAP_THRESHOLD, kMapAbove);
  // Each thread's heap keeps at most this much free at its end. Every heap
  // but the first gives that end back only on a free past this mark (not on
  // malloc_trim), and a busy day's threads make a score of them: kept at
  // 64 MiB, they held most of a gigabyte after the load.
  (void)mallopt(M_TRIM_THRESHOLD, 8 << 20);
  // A few heaps for all threads: each heap's free end stays with it, and a
  // heap a thread (the serve mode's score of them) made free memory none of
  // the others reuse; the threads mostly wait for the database's lock anyway.
  (void)mallopt(M_ARENA_MAX, 4);
}

}  // namespace tv::platform
