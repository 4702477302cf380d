// The search pool hands results back in the order the files were given,
// with threads and without, files that cannot be opened having none; what
// goes wrong inside a search thread reaches the caller.
#include "scanner/search_pool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <set>

#include "platform/env_wrapper.h"
#include "testsupport/temp_dir.h"

namespace talm {
namespace {

const std::vector<std::string> kKeywords = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};

std::string path_of(int i) { return "M_" + std::to_string(i) + ".MES"; }

// File i holds the keywords whose index divides i; every fifth is missing.
std::set<uint32_t> write_file(int i) {
  std::set<uint32_t> want;
  if (i % 5 == 4) return want;
  std::ofstream out(path_of(i), std::ios::binary);
  out << "R:header ALPHA\r\n";
  for (uint32_t k = 0; k < kKeywords.size(); ++k) {
    if (i % (k + 2) == 0) {
      out << "text " << kKeywords[k] << " " << i << "\r\n";
      want.insert(k);
    }
  }
  return want;
}

TEST(SearchPool, ResultsComeBackInTheOrderGiven) {
  TempDir dir;
  std::vector<std::set<uint32_t>> want;
  for (int i = 0; i < 700; ++i) want.push_back(write_file(i));
  KeywordAutomaton automaton(kKeywords);
  for (unsigned threads : {0u, 1u, 3u}) {
    SearchPool pool(automaton, threads);
    int next = 0;
    for (int i = 0; i < 700; ++i) {
      pool.submit(path_of(i));
      // Results are taken back at uneven moments, as a walk does.
      while (i - next >= static_cast<int>(SearchPool::kInFlight) - 1 || (i % 97 == 0 && next < i)) {
        const std::vector<uint32_t>& got = pool.next();
        ASSERT_EQ(std::set<uint32_t>(got.begin(), got.end()), want[next]) << next;
        ++next;
      }
    }
    for (; next < 700; ++next) {
      const std::vector<uint32_t>& got = pool.next();
      ASSERT_EQ(std::set<uint32_t>(got.begin(), got.end()), want[next]) << threads << " " << next;
    }
  }
}

// Opening one file runs out of memory.
class OutOfMemoryAt : public EnvWrapper {
 public:
  explicit OutOfMemoryAt(std::string path) : EnvWrapper(system_env()), path_(std::move(path)) {}
  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    if (path == path_) throw std::bad_alloc();
    return EnvWrapper::open(path, access, why);
  }

 private:
  std::string path_;
};

TEST(SearchPool, FailureInASearchThreadReachesTheCaller) {
  TempDir dir;
  for (int i = 0; i < 100; ++i) write_file(i);
  KeywordAutomaton automaton(kKeywords);
  OutOfMemoryAt env(path_of(40));
  ScopedEnv scoped(env);
  for (unsigned threads : {0u, 2u}) {
    SearchPool pool(automaton, threads);
    for (int i = 0; i < 100; ++i) pool.submit(path_of(i));
    // The files of the batch before the failing one are all handed back.
    for (int i = 0; i < 32; ++i) pool.next();
    EXPECT_THROW(pool.next(), std::bad_alloc) << threads;
  }
}

}  // namespace
}  // namespace talm
