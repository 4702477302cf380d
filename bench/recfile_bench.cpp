// Benchmarks of the record file library on keyword files of growing size:
// adding users with keywords, finding a user, and walking every user with
// their keywords in key order (what the scanner does each run). Adding is
// measured twice: with the flushes that make each change durable, and with
// flushes made free, which is the library's own cost; finding and walking
// read files built with free flushes.
#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/no_flush_env.h"
#include "kwfile/schema.h"
#include "recfile/recfile.h"
#include "testsupport/temp_dir.h"

namespace {

std::string callsign(int i) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s = "G0";
  for (int k = 0; k < 4; ++k) {
    s.push_back(letters[i % 26]);
    i /= 26;
  }
  return s;
}

// Makes a keyword file holding users users with five keywords each.
void fill_flushed(int users) {
  rf_create(talm::kKeywordFileName, talm::kKeywordFileChains, talm::kKeywordIndexCount,
            std::span<const int16_t>(talm::kKeywordIndexDefinition));
  const int h = rf_open(talm::kKeywordFileName, 1, 0);
  for (int i = 0; i < users; ++i) {
    const std::string c = talm::user_key(callsign(i * 7919 % 456976));
    rf_add(h, c.data(), talm::kUserKeyLength);
    for (int k = 0; k < 5; ++k) {
      const std::string word = "KEYWORD" + std::to_string(k);
      rf_add_item(h, word.data(), static_cast<int>(word.size()));
    }
  }
  rf_close(h);
}

// The same file, built with flushes that return at once.
void fill(int users) {
  talm::NoFlushEnv no_flush;
  talm::ScopedEnv scoped(no_flush);
  fill_flushed(users);
}

void BM_AddUsers(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  for (auto _ : state) {
    talm::TempDir dir;
    fill(users);
  }
  state.SetItemsProcessed(state.iterations() * users);
}
BENCHMARK(BM_AddUsers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each add and each item add is flushed before the next links it: what a
// tool run pays per change on this disk.
void BM_AddUsersFlushed(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  for (auto _ : state) {
    talm::TempDir dir;
    fill_flushed(users);
  }
  state.SetItemsProcessed(state.iterations() * users);
}
BENCHMARK(BM_AddUsersFlushed)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_FindUser(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  talm::TempDir dir;
  fill(users);
  const int h = rf_open(talm::kKeywordFileName, 1, 0);
  std::mt19937 rng(1);
  char buf[talm::kUserKeyLength];
  for (auto _ : state) {
    const std::string c =
        callsign(static_cast<int>(rng() % static_cast<unsigned>(users)) * 7919 % 456976);
    benchmark::DoNotOptimize(rf_find(h, buf, {c.c_str()}));
  }
  rf_close(h);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindUser)->Arg(1000)->Arg(100000);

void BM_WalkAllUsers(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  talm::TempDir dir;
  fill(users);
  for (auto _ : state) {
    const int h = rf_open(talm::kKeywordFileName, 1, 0);
    char rec[talm::kUserKeyLength];
    char item[64];
    long n = 0;
    while (rf_next(h, rec) > 0) {
      while (rf_next_item(h, item) > 0) ++n;
    }
    benchmark::DoNotOptimize(n);
    rf_close(h);
  }
  state.SetItemsProcessed(state.iterations() * users);
}
BENCHMARK(BM_WalkAllUsers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
