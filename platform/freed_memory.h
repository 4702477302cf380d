// How the program's allocator treats the memory the program frees.
#pragma once

namespace talm {

// Has the allocator keep the memory the program frees, blocks of up to a
// few megabytes too, for its next allocations, instead of giving it back
// to the system at once. Giving memory back makes every processor the
// process ran on drop its address mappings, which a short run that frees
// many buffers pays for many times over; the scanner's memory is bounded,
// so it keeps what it has until it ends. Does nothing where the allocator
// has no such setting.
void keep_freed_memory();

}  // namespace talm
