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
  // Blocks mapped alone only above 32 MiB, and twice that kept free before
  // a trim: the most the allocator raises them to by itself as large blocks
  // are freed, here from the start.
  constexpr int kMapAbove = 32 << 20;
  (void)mallopt(M_MMAP_THRESHOLD, kMapAbove);
  (void)mallopt(M_TRIM_THRESHOLD, 2 * kMapAbove);
}

}  // namespace tv::platform
