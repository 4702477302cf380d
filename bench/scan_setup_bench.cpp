// Benchmarks of what a scan run pays before and around its search, for a
// keyword file of many users with 10 keywords each, drawn from a pool of
// about 6,000 keywords with a popularity that falls off with their rank:
//
//   ReadUsers/U:  the keyword file opened, the marker and every user's
//                 keywords read, the file closed (a dry run that scans
//                 nothing).
//   Owners/U:     the table of the run's keywords and their owners.
//   Automaton/U:  the keyword automaton over the run's distinct keywords.
//   Search/U:     text lines fed through the automaton.
//   FixedRun/U:   a whole dry run over a directory with no new bulletin:
//                 the users read, the tables built and every user's
//                 "No bulletins found" message written.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scanner/dir_record.h"
#include "scanner/keyword_automaton.h"
#include "scanner/keyword_owners.h"
#include "scanner/scan_run.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr int kKeywordsPerUser = 10;
constexpr size_t kPoolSize = 6000;

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Callsign-like and word-like keywords of 4 to 9 letters, a few of the
// longest length an item holds.
std::vector<std::string> keyword_pool(std::mt19937_64& rng) {
  std::set<std::string> seen;
  std::vector<std::string> pool;
  auto below = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  while (pool.size() < kPoolSize) {
    std::string w;
    if (below(10) < 3) {
      w = "Q" + std::to_string(below(10));
      for (int i = 0; i < 3; ++i) w += static_cast<char>('A' + below(26));
    } else {
      const size_t length = below(20) == 0 ? 16 : 4 + below(6);
      while (w.size() < length) w += static_cast<char>('A' + below(26));
    }
    if (seen.insert(w).second) pool.push_back(w);
  }
  return pool;
}

// users users, each with kKeywordsPerUser distinct keywords of the pool.
std::vector<talm::FixtureUser> make_users(int users) {
  std::mt19937_64 rng(42);
  const std::vector<std::string> pool = keyword_pool(rng);
  std::vector<double> weights;
  for (size_t i = 0; i < pool.size(); ++i) weights.push_back(1.0 / std::pow(i + 1.0, 0.8));
  std::discrete_distribution<size_t> popular(weights.begin(), weights.end());
  std::vector<talm::FixtureUser> result;
  for (int u = 0; u < users; ++u) {
    talm::FixtureUser user;
    user.callsign = "Q" + std::to_string(u % 10);
    for (int i = 0, rest = u / 10; i < 3; ++i, rest /= 26) user.callsign += char('A' + rest % 26);
    std::set<size_t> own;
    while (own.size() < kKeywordsPerUser) {
      const size_t k = popular(rng);
      if (own.insert(k).second) user.keywords.push_back(pool[k]);
    }
    result.push_back(std::move(user));
  }
  return result;
}

std::vector<talm::ScanUser> scan_users_of(const std::vector<talm::FixtureUser>& users) {
  std::vector<talm::ScanUser> result;
  for (const talm::FixtureUser& u : users) result.push_back({u.callsign, u.keywords});
  return result;
}

// A host folder whose directory holds one bulletin, at the marker, and a
// keyword file of users users.
class Host {
 public:
  explicit Host(int users) {
    // A dry run reads no message file and writes no mail.
    dir_ = temp_.path();
    write_bytes(dir_ + "/INIT.SRV",
                "Q9BBS\r\n2\r\n3\r\n4\r\n\r\nMAIL\\\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n"
                "MAIL\\MAIL.IN\r\n");
    talm::DirRecord r;
    r.type = 'B';
    r.status = 'N';
    r.number = 1;
    r.length = 100;
    r.from = "Q1ABC";
    r.to = "ALL";
    r.subject = "Notes for the week";
    write_bytes(dir_ + "/DIRMES.SYS",
                talm::encode_dir_record(talm::DirRecord{}) + talm::encode_dir_record(r));
    const std::vector<talm::FixtureUser> fixture = make_users(users);
    talm::make_keyword_file(dir_, fixture, std::string("     1"));
    users_ = scan_users_of(fixture);
  }

  // A dry run with scan in place of the shared scan.
  int run(void (*scan)(talm::ScanState&)) const {
    talm::ChangeDir in(dir_);
    std::ostringstream console;
    std::ostringstream errors;
    talm::ScanOptions options;
    options.dry_run = true;
    options.quiet = true;
    return talm::run_scanner(console, errors, options, scan);
  }

  const std::vector<talm::ScanUser>& users() const { return users_; }

 private:
  talm::TempDir temp_;
  std::string dir_;
  std::vector<talm::ScanUser> users_;
};

Host& host(int users) {
  static std::map<int, std::unique_ptr<Host>> hosts;
  auto& h = hosts[users];
  if (!h) h = std::make_unique<Host>(users);
  return *h;
}

void no_scan(talm::ScanState& state) { benchmark::DoNotOptimize(state.users.data()); }

void ReadUsers(benchmark::State& state) {
  const Host& h = host(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (h.run(no_scan) != 0) state.SkipWithError("the run failed");
  }
}
BENCHMARK(ReadUsers)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void Owners(benchmark::State& state) {
  const Host& h = host(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    talm::KeywordOwners owners(h.users());
    benchmark::DoNotOptimize(owners.searchable_count());
  }
}
BENCHMARK(Owners)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void Automaton(benchmark::State& state) {
  const Host& h = host(static_cast<int>(state.range(0)));
  const talm::KeywordOwners owners(h.users());
  for (auto _ : state) {
    talm::KeywordAutomaton automaton(owners.keywords());
    benchmark::DoNotOptimize(automaton.memory_bytes());
  }
}
BENCHMARK(Automaton)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Text lines of filler words with about one keyword of the users in
// every 200 bytes, the rate that makes the automaton report often.
void Search(benchmark::State& state) {
  const Host& h = host(static_cast<int>(state.range(0)));
  const talm::KeywordOwners owners(h.users());
  const talm::KeywordAutomaton automaton(owners.keywords());
  std::mt19937_64 rng(7);
  std::string text;
  while (text.size() < (1 << 20)) {
    for (int i = 0; i < 4; ++i) text += "filler words of the text ";
    text += owners.keywords()[rng() % owners.keywords().size()];
    text += rng() % 3 == 0 ? "\r\n" : " ";
  }
  talm::KeywordHits hits(owners.keywords().size());
  for (auto _ : state) {
    hits.clear();
    automaton.feed_lines(talm::KeywordAutomaton::start(), text, hits);
    benchmark::DoNotOptimize(hits.found().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(Search)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void FixedRun(benchmark::State& state) {
  const Host& h = host(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (h.run(talm::scan_users) != 0) state.SkipWithError("the run failed");
  }
}
BENCHMARK(FixedRun)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
