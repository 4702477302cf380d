// Benchmarks of whole scanner runs on a large host: a bulletin directory of
// 100,000 records and many users with 20 keywords each.
//
//   Nightly/U/N: U users, the last N bulletins are new (their message files
//                exist), the rest were scanned before.
//   FirstRun/U:  U users, a marker of 0: every bulletin is tested, and the
//                text test looks for a message file for every bulletin
//                whose addressee and subject do not match (none exist).
//
// Each iteration puts the marker back and empties the mail import file
// outside the timed part.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "recfile/recfile.h"
#include "scanner/dir_record.h"
#include "scanner/keyword_match.h"
#include "scanner/scan_run.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr uint32_t kDirectorySize = 100000;
constexpr uint32_t kFirstNumber = 1;
constexpr int kKeywordsPerUser = 20;

const char* const kWords[] = {
    "ANTENNA", "SATELLITE", "DX",      "CONTEST",  "WEATHER", "SWAP",      "PACKET",  "NODE",
    "BEACON",  "REPEATER",  "NET",     "CLUB",     "MEETING", "FORECAST",  "SOLAR",   "QSL",
    "RADIO",   "DIGITAL",   "MODEM",   "KEPS",     "ORBIT",   "HF",        "VHF",     "UHF",
    "ROTATOR", "TOWER",     "STATION", "RECEIVER", "FILTER",  "AMPLIFIER", "BATTERY", "SOLDER",
};
constexpr uint32_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

struct Lcg {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33);
  }
};

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A host folder with the directory, the marker before the last new_count
// bulletins (with message files for them when message_files), and a keyword
// file of users users.
class Host {
 public:
  Host(int users, uint32_t new_count, bool message_files) {
    dir_ = temp_.path();
    for (int d = 0; d <= 9; ++d) {
      std::filesystem::create_directories(dir_ + "/MAIL/MAIL" + std::to_string(d));
    }
    write_bytes(dir_ + "/INIT.SRV",
                "Q9BBS\r\n2\r\n3\r\n4\r\n\r\nMAIL\\\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n"
                "MAIL\\MAIL.IN\r\n");
    Lcg rng{42};
    std::string directory = talm::encode_dir_record(talm::DirRecord{});
    for (uint32_t i = 0; i < kDirectorySize; ++i) {
      talm::DirRecord r;
      r.type = rng.next() % 8 == 0 ? 'P' : 'B';
      r.status = rng.next() % 10 == 0 ? 'K' : 'N';
      r.number = kFirstNumber + i;
      r.length = 500 + rng.next() % 2000;
      r.from = "Q" + std::to_string(rng.next() % 10) + "ABC";
      r.to = rng.next() % 4 == 0 ? kWords[rng.next() % kWordCount] : "ALL";
      r.subject = std::string("Notes on ") + kWords[rng.next() % kWordCount] + " and " +
                  kWords[rng.next() % kWordCount] + " for the week";
      directory += talm::encode_dir_record(r);
      if (message_files && i >= kDirectorySize - new_count) {
        std::string text = "R:250304/0612Z @:Q9BBS.Q.QQ.EU\r\n\r\n";
        for (int line = 0; line < 10; ++line) {
          text += std::string("A line about ") + kWords[rng.next() % kWordCount] + " and " +
                  kWords[rng.next() % kWordCount] + ".\r\n";
        }
        std::string path = talm::message_file_path(dir_ + "/MAIL/", r.number);
        for (char& c : path) {
          if (c == '\\') c = '/';
        }
        write_bytes(path, text);
      }
    }
    write_bytes(dir_ + "/DIRMES.SYS", directory);

    std::vector<talm::FixtureUser> keyword_users;
    for (int u = 0; u < users; ++u) {
      talm::FixtureUser user;
      user.callsign = "Q" + std::to_string(u % 10) + std::string(1, 'A' + u / 260 % 26) +
                      std::string(1, 'A' + u / 10 % 26) + "X";
      for (int k = 0; k < kKeywordsPerUser; ++k) {
        // Mostly words that occur nowhere, a few that do.
        user.keywords.push_back(k < 2 ? kWords[rng.next() % kWordCount]
                                      : "NOWORD" + std::to_string(rng.next() % 100000));
      }
      keyword_users.push_back(std::move(user));
    }
    talm::make_keyword_file(dir_, keyword_users);
    marker_ = new_count >= kDirectorySize ? 0 : kFirstNumber + kDirectorySize - new_count - 1;
  }

  // Puts the marker back and empties the mail import file.
  void reset() {
    write_bytes(dir_ + "/MAIL/MAIL.IN", "");
    talm::ChangeDir in(dir_);
    int h = rf_open(talm::kKeywordFileName, 1, 0);
    talm::store_marker(h, marker_);
    rf_close(h);
  }

  int run() {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ostringstream console;
    int status = talm::run_scanner(console);
    std::filesystem::current_path(previous);
    return status;
  }

  long long mail_size() const {
    return static_cast<long long>(std::filesystem::file_size(dir_ + "/MAIL/MAIL.IN"));
  }

 private:
  talm::TempDir temp_;
  std::string dir_;
  uint32_t marker_ = 0;
};

Host& host(int users, uint32_t new_count, bool message_files) {
  static std::map<std::pair<int, uint32_t>, std::unique_ptr<Host>> hosts;
  auto& h = hosts[{users, new_count}];
  if (!h) h = std::make_unique<Host>(users, new_count, message_files);
  return *h;
}

void run_bench(benchmark::State& state, Host& h) {
  long long bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    h.reset();
    state.ResumeTiming();
    if (h.run() != 0) state.SkipWithError("the scan failed");
    state.PauseTiming();
    bytes = h.mail_size();
    state.ResumeTiming();
  }
  state.counters["mail_bytes"] = static_cast<double>(bytes);
}

void Nightly(benchmark::State& state) {
  int users = static_cast<int>(state.range(0));
  uint32_t new_count = static_cast<uint32_t>(state.range(1));
  run_bench(state, host(users, new_count, true));
  state.counters["bulletins_tested_per_s"] = benchmark::Counter(
      static_cast<double>(users) * new_count * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Nightly)->Args({1000, 1000})->Args({1000, 100})->Unit(benchmark::kMillisecond);

void FirstRun(benchmark::State& state) {
  int users = static_cast<int>(state.range(0));
  run_bench(state, host(users, kDirectorySize, false));
  state.counters["bulletins_tested_per_s"] =
      benchmark::Counter(static_cast<double>(users) * kDirectorySize * state.iterations(),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(FirstRun)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
