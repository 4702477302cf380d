// Keeping freed memory: the settings of the GNU C library's allocator.
#include "platform/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ for the C library that has it

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talm {

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Blocks under 4 MB come from the allocator's heaps, which are not
  // trimmed below 1 GB. Larger ones, the few arrays that grow with a run's
  // reports, are mapped on their own, so that the room such an array
  // leaves when it grows goes back at once rather than adding to the
  // run's peak.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace talm
