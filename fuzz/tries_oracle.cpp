// The harnesses' check of a record file's tries before and after a run.
#include "fuzz/tries_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"
#include "recfile/checker.h"
#include "recfile/recfile.h"

namespace talm::fuzz {

namespace {

// The checker's verdict on the record file name, opened read-only, or
// nullopt when it does not open (rf_errno tells why).
std::optional<rf::TrieCheck> checked(const char* name) {
  const int handle = rf_open(name, 0, 0);
  if (handle == 0) return std::nullopt;
  rf::TrieCheck check = rf::check_tries(handle);
  rf_close(handle);
  return check;
}

[[noreturn]] void broken(const char* harness, const char* what, const char* name,
                         const std::string& problem) {
  std::fprintf(stderr, "%s harness: %s %s: %s\n", harness, what, name, problem.c_str());
  std::abort();
}

}  // namespace

Tries file_tries(const char* name) {
  const std::optional<rf::TrieCheck> check = checked(name);
  if (!check) return rf_errno == RF_OPEN_FAILED ? Tries::kMissing : Tries::kBroken;
  return check->ok ? Tries::kSound : Tries::kBroken;
}

void expect_not_broken(const char* harness, const char* name, Tries before) {
  if (before == Tries::kBroken) return;
  const std::optional<rf::TrieCheck> check = checked(name);
  if (!check) {
    if (rf_errno == RF_OPEN_FAILED) return;
    broken(harness, "no longer opens:", name, "rf_errno " + std::to_string(rf_errno));
  }
  if (!check->ok) broken(harness, "the run broke the tries of", name, check->problem);
}

void expect_sound_if_one_index(const char* harness, const char* name, Tries before) {
  if (before == Tries::kBroken) return;
  // The index count from the header, which the checker's figures do not
  // give when it stops at the first index.
  std::unique_ptr<File> file = env().open(std::string(name) + ".fil", Access::kRead, nullptr);
  char header[4] = {};
  if (!file || file->read_at(0, header) != 4 || header[2] != 1 || header[3] != 0) return;
  file.reset();
  const std::optional<rf::TrieCheck> check = checked(name);
  if (check && !check->ok)
    broken(harness, "the power loss broke the tries of", name, check->problem);
}

}  // namespace talm::fuzz
