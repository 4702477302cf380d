// Benchmarks of TALMADM on keyword files of growing size (five keywords a
// user): the check of the whole file, the compact that writes it anew, and
// the salvage of repair.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "admin/cli.h"
#include "admin/keyword_store.h"
#include "admin/keyword_target.h"
#include "admin/salvage.h"
#include "kwfile/marker.h"
#include "testsupport/temp_dir.h"

namespace {

using talm::admin::KeywordContents;

// A keyword file of users users with five keywords each, in the current
// folder.
void fill(int users) {
  KeywordContents contents{{{"111111", {talm::format_marker(4140)}}}};
  for (int i = 0; i < users; ++i) {
    std::string call = "Q" + std::to_string(100000 + i).substr(1);
    contents.records.push_back({call, {"SATELLITE", "DX", "WX", "APRS", "CONTEST"}});
  }
  std::string error;
  talm::admin::write_contents("TALMERON.fil", contents, &error);
}

int admin(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  return talm::admin::run_admin(args, out, err);
}

void BM_Check(benchmark::State& state) {
  talm::TempDir dir;
  fill(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(admin({"check"}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Check)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Compact(benchmark::State& state) {
  talm::TempDir dir;
  fill(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(admin({"compact", "--no-backup"}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Compact)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Salvage(benchmark::State& state) {
  talm::TempDir dir;
  fill(static_cast<int>(state.range(0)));
  std::string error;
  const std::string bytes = *talm::admin::read_whole_file("TALMERON.fil", &error);
  for (auto _ : state) benchmark::DoNotOptimize(talm::admin::salvage(bytes).usable);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Salvage)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
