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

// Called once at start: the allocator keeps what a long read frees for the
// next one instead of handing it back to the system at once, which stalled
// every thread of the process (the counter's too) while it was taken back.
void hold_freed_memory();

}  // namespace tv::platform
