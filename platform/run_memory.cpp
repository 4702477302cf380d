// The run's memory: the settings of the GNU C library's allocator, and the
// advice that its heap be backed by huge pages.
#include "platform/run_memory.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ for the C library that has it

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace talm {

void set_up_run_memory() {
#if defined(__GLIBC__)
  // Blocks under 4 MB come from the allocator's heaps, which are not
  // trimmed below 1 GB. Larger ones, the few arrays that grow with a run's
  // reports, are mapped on their own, so that the room such an array
  // leaves when it grows goes back at once rather than adding to the
  // run's peak.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#if defined(MADV_HUGEPAGE)
  // The heap grows once now by 64 MB of address space, which costs nothing
  // until it is used, and that stretch is marked for huge pages; later
  // growth asks for no more than it needs again, so that a run in a capped
  // address space gets as far as before. When the allocator does not take
  // its memory from the heap (as under a memory checker), or the address
  // space has no room for the stretch, the heap's end does not move and
  // nothing is marked.
  constexpr int kDefaultTopPad = 128 * 1024;
  mallopt(M_TOP_PAD, 64 << 20);
  char* const before = static_cast<char*>(sbrk(0));
  void* const first = malloc(1 << 20);
  char* const after = static_cast<char*>(sbrk(0));
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (first != nullptr && before != reinterpret_cast<char*>(-1) && after > before) {
    // From the first whole page on: the break need not lie on a page's start.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<uintptr_t>(after);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  free(first);
#endif
#endif
}

}  // namespace talm
