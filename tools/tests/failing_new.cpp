// The test program's replacement of operator new and delete, and the switch
// that makes one allocation fail.
#include "tools/tests/failing_new.h"

#include <cstdlib>
#include <new>

namespace {
bool g_armed = false;
long long g_allocations = 0;
long long g_fail_at = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (g_armed && g_allocations++ == g_fail_at) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace talm {

void fail_allocation(long long n) {
  g_allocations = 0;
  g_fail_at = n;
  g_armed = true;
}

void stop_failing_allocations() { g_armed = false; }

long long allocations_since_armed() { return g_allocations; }

}  // namespace talm
