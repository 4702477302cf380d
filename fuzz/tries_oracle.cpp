// The harnesses' check of a record file's tries before and after a run.
#include "fuzz/tries_oracle.h"

#include <cstdio>
#include <cstdlib>

#include "recfile/checker.h"
#include "recfile/recfile.h"

namespace talm::fuzz {

Tries file_tries(const char* name) {
  const int handle = rf_open(name, 0, 0);
  if (handle == 0) return rf_errno == RF_OPEN_FAILED ? Tries::kMissing : Tries::kBroken;
  const rf::TrieCheck check = rf::check_tries(handle);
  rf_close(handle);
  return check.ok ? Tries::kSound : Tries::kBroken;
}

void expect_not_broken(const char* harness, const char* name, Tries before) {
  if (before == Tries::kBroken) return;
  const int handle = rf_open(name, 0, 0);
  if (handle == 0) {
    if (rf_errno == RF_OPEN_FAILED) return;
    std::fprintf(stderr, "%s harness: %s no longer opens (rf_errno %d)\n", harness, name, rf_errno);
    std::abort();
  }
  const rf::TrieCheck check = rf::check_tries(handle);
  rf_close(handle);
  if (!check.ok) {
    std::fprintf(stderr, "%s harness: the run broke the tries of %s: %s\n", harness, name,
                 check.problem.c_str());
    std::abort();
  }
}

}  // namespace talm::fuzz
