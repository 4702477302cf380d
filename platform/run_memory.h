// How the allocator serves a run of the scanner: the settings it is given
// at the start of the program.
#pragma once

namespace talm {

// Sets the allocator up for one batch run whose memory is bounded:
// - it keeps the memory the program frees, blocks of up to a few megabytes
//   too, for its next allocations, instead of giving it back to the system
//   at once. Giving memory back makes every processor the process ran on
//   drop its address mappings, which a short run that frees many buffers
//   pays for many times over;
// - where the system has them, its heap is backed by huge pages, so that
//   the run's memory arrives in 2 MB steps, one page fault each, rather
//   than 4 KB at a time.
// Does nothing where the allocator has no such settings.
void set_up_run_memory();

}  // namespace talm
