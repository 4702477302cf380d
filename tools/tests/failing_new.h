// Memory that runs out on purpose: the test program's operator new fails
// the n-th allocation from the moment it is armed, as on a machine out of
// memory, so that a test can make every allocation of a run fail in turn.
#pragma once

namespace talm {

// Arms the failure: allocation number n from now (0 is the next) throws
// std::bad_alloc; the others work.
void fail_allocation(long long n);
// Disarms it.
void stop_failing_allocations();
// The allocations asked for since the failure was armed.
long long allocations_since_armed();

}  // namespace talm
