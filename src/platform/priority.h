// Long reads give the processor to the counter. A thread's priority, once
// lowered, cannot be raised again without a right the shop's user lacks, so
// only threads that end after their task may be lowered.
#pragma once

namespace tv::platform {

// The calling thread may be lowered: it ends after a task that lowered it.
void allow_lowering();
// For a long read: lowers the calling thread's priority, once, when it
// allowed it; otherwise does nothing.
void lower_for_long_read();
// True once lower_for_long_read() has lowered the calling thread.
bool thread_lowered();

// Called once at start: the allocator keeps a long read's large blocks in
// its heaps instead of mapping each alone, which stalled every thread of the
// process (the counter's too) as it was unmapped; and each heap gives back
// what it keeps free at its end past a few MiB.
void hold_freed_memory();

}  // namespace tv::platform
