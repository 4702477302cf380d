// Keeping freed memory: the settings of the GNU C library's allocator.
#include "platform/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ for the C library that has it

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talm {

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Blocks up to the largest size the allocator takes from its own heaps
  // (32 MB) come from them, and the heaps are not trimmed below 1 GB.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace talm
