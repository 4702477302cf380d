// The scan at scale, measured against the floor a sysop could reach with
// one grep: generates a large BBS (bulletins of about 2 KB whose texts hold
// the users' keywords at realistic rates), then times TALMERON next to
// `grep -rcF -f` of the same keywords over the same message files, as
// medians of interleaved runs, with peak memory and files opened; also the
// nightly run over the newest bulletins, and the keyword tools next to a
// bare `true`. Run it through bench/scale.sh; --help lists the options.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "recfile/recfile.h"
#include "scanner/dir_record.h"
#include "scanner/keyword_match.h"

namespace fs = std::filesystem;

namespace {

// The settings of one run, changed by the command line in main. The defaults are repeated by hand
// in kUsage, so change both together.
struct Options {
  uint32_t bulletins = 20000;
  std::vector<int> users = {50, 500, 5000};
  int keywords = 10;
  size_t text_bytes = 2048;
  int runs = 5;
  uint32_t big_bulletins = 100000;
  int big_users = 500;
  int nightly_users = 5000;
  double nightly_percent = 1.0;
  int tool_users = 100000;
  int tool_runs = 200;
  std::string data = "scale-data";
  std::string bin = ".";
  bool big = true;
  bool nightly = true;
  bool tools = true;
  bool scans = true;
};

const char* const kUsage =
    "usage: scale_bench --bin DIR [options]\n"
    "  --bin DIR            folder of TALMERON, @TALMSEE, @TALMPUT, @TALMCUT\n"
    "  --data DIR           where the generated BBSes go (scale-data)\n"
    "  --bulletins N        bulletins of the main BBS (20000)\n"
    "  --users A,B,C        user counts scanned over it (50,500,5000)\n"
    "  --keywords N         keywords per user (10)\n"
    "  --text-bytes N       size of a message text (2048)\n"
    "  --runs N             interleaved runs, of which the median is shown (5)\n"
    "  --big-bulletins N    bulletins of the large BBS (100000); 0 leaves it out\n"
    "  --big-users N        users scanned over it (500)\n"
    "  --nightly-users N    users of the nightly run (5000); 0 leaves it out\n"
    "  --nightly-percent P  new bulletins of the nightly run, in percent (1)\n"
    "  --tool-users N       users in the keyword file of the tool runs (100000); 0 leaves them "
    "out\n"
    "  --tool-runs N        runs of each tool (200)\n"
    "  --tools-only         leave out the scans\n";

// --- Generating the BBS ----------------------------------------------------

struct Rng {
  // Open to callers because make_bulletins hands it straight to a Poisson distribution.
  std::mt19937_64 g;
  explicit Rng(uint64_t seed) : g(seed) {}
  // Gives 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size_t.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(g); }
  double unit() { return std::uniform_real_distribution<double>(0, 1)(g); }
  bool chance(double p) { return unit() < p; }
};

// Ends the program on failure, so callers go on without a check of their own.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
}

// A file that cannot be opened reads as an empty string, not as an error; the callers that read a
// stamp first test or rely on whether it exists.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Filler words, which hold no keyword: lower-case syllables.
std::string filler_word(Rng& rng) {
  static const char* const kSyllables[] = {"ta", "ne", "ro", "li", "ku", "me", "so",  "va",
                                           "de", "pi", "lo", "an", "er", "in", "ost", "ul"};
  std::string w;
  // One to three syllables, for example "ta" or "kuost". Their letters are the set that the
  // keyword pool avoids for its first letter.
  for (size_t n = 1 + rng.below(3); n > 0; --n) w += kSyllables[rng.below(16)];
  return w;
}

// The keyword pool: callsign-like and word-like keywords, each with the
// share of bulletins it occurs in, from 0.01% to 0.5% (log-uniform), and a
// popularity among users that falls off with its rank.
struct KeywordPool {
  // The three vectors run in step: entry i of each belongs to the same word.
  std::vector<std::string> words;
  std::vector<double> cumulative_rate;  // for drawing the keywords of a text
  double total_rate = 0;
  std::vector<double> cumulative_popularity;

  KeywordPool(size_t size, Rng& rng) {
    std::set<std::string> seen;
    while (words.size() < size) {
      std::string w;
      // About three in ten words look like callsigns, such as Q4ABC.
      if (rng.chance(0.3)) {
        w = "Q" + std::to_string(rng.below(10));
        for (int i = 0; i < 3; ++i) w += static_cast<char>('A' + rng.below(26));
      } else {
        // A letter that filler words never hold, so that the texts hold a
        // keyword only where one was put.
        w += "BCFGHJQWXYZ"[rng.below(11)];
        // Three to eight more letters, so these words have four to nine letters in all.
        for (size_t n = 3 + rng.below(6); n > 0; --n) w += static_cast<char>('A' + rng.below(26));
      }
      // A repeated word is dropped before anything is appended, which keeps the vectors in step
      // and the ranks without gaps.
      if (!seen.insert(w).second) continue;
      words.push_back(w);
      // Even steps on a logarithmic scale: a draw of 0 gives 0.0001, a draw of 0.5 gives about
      // 0.0007, and draws near 1 approach 0.005. Rare words are thus more common than frequent
      // ones.
      double rate = std::exp(std::log(0.0001) + rng.unit() * (std::log(0.005) - std::log(0.0001)));
      total_rate += rate;
      cumulative_rate.push_back(total_rate);
      // The word is already appended, so the rank starts at 1. Rank 1 weighs 1.0, rank 2 about
      // 0.57 and rank 10 about 0.16.
      double popularity = 1.0 / std::pow(static_cast<double>(words.size()), 0.8);
      cumulative_popularity.push_back(
          (cumulative_popularity.empty() ? 0 : cumulative_popularity.back()) + popularity);
    }
  }
  // Picks an index with a chance in proportion to its step in the running sums. With sums 0.2, 0.5
  // and 1.0, a draw of 0.3 lands on index 1. The list must not be empty; as the draw stays below
  // the last sum, the index stays within the list.
  static size_t draw(const std::vector<double>& cumulative, Rng& rng) {
    double x = rng.unit() * cumulative.back();
    return static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), x) -
                               cumulative.begin());
  }
  const std::string& in_text(Rng& rng) const { return words[draw(cumulative_rate, rng)]; }
  const std::string& for_user(Rng& rng) const { return words[draw(cumulative_popularity, rng)]; }
};

// The path comes with the backslashes of the BBS, which have to become slashes to be folders here.
std::string mail_path(const std::string& dir, uint32_t number) {
  std::string path = talm::message_file_path(dir + "/MAIL/", number);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Six digits from the start, so that the numbers of a generated BBS have the same width up to
// 999999.
constexpr uint32_t kFirstNumber = 100001;

// DIRMES.SYS and the message files of bulletins kFirstNumber on.
void make_bulletins(const std::string& dir, uint32_t count, size_t text_bytes,
                    const KeywordPool& pool, Rng& rng) {
  // The folders have to exist before the first message is written, since an output stream does not
  // create them.
  for (int d = 0; d <= 9; ++d) fs::create_directories(dir + "/MAIL/MAIL" + std::to_string(d));
  fs::create_directories(dir + "/SYSTEM");
  write_bytes(dir + "/INIT.SRV",
              "Q9BBS\r\n2\r\n3\r\n4\r\nSYSTEM\\\r\nMAIL\\\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n"
              "13\r\nMAIL\\MAIL.IN\r\n");
  // The directory begins with an empty record, so bulletin i is record i + 1. It is gathered in
  // memory and written in one go at the end.
  std::string directory = talm::encode_dir_record(talm::DirRecord{});
  for (uint32_t i = 0; i < count; ++i) {
    talm::DirRecord r;
    r.type = rng.chance(0.03) ? 'P' : 'B';
    r.status = rng.chance(0.02) ? 'K' : 'N';
    // The numbers rise by one without gaps; the nightly case counts on this when it lists the
    // newest message files.
    r.number = kFirstNumber + i;
    r.from = "Q" + std::to_string(rng.below(10)) + "ABC";
    r.to = rng.chance(0.02) ? pool.in_text(rng) : "ALL";
    for (size_t n = 2 + rng.below(4); n > 0; --n) r.subject += filler_word(rng) + " ";
    // Keywords in the subject or the addressee stand in the directory and not in the message file,
    // so grep does not see them.
    if (rng.chance(0.05)) r.subject += pool.in_text(rng);

    std::string text = "R:250304/0612Z @:Q9BBS.Q.QQ.EU #:1234 $:" + std::to_string(r.number) +
                       "\r\nR:250304/0600Z @:Q8BBS.Q.QQ.EU\r\n\r\n";
    // The keywords of this text: as many as the rates give on average.
    std::poisson_distribution<int> keywords(pool.total_rate);
    // The mean is the sum of all rates. The default pool has 6000 words with an average rate of
    // about 0.00125, which gives about 7.5 keywords a text. The same word may be drawn twice.
    std::vector<std::string> in_text;
    for (int n = keywords(rng.g); n > 0; --n) in_text.push_back(pool.in_text(rng));
    std::string line;
    // The text grows only when a line is finished, so the loop ends with an empty line and no
    // words are lost. text_bytes is therefore a lower limit, not the exact size.
    while (text.size() < text_bytes) {
      // One chance in ten before each filler word spreads the keywords over the text instead of
      // bunching them at the top.
      if (!in_text.empty() && rng.chance(0.1)) {
        line += in_text.back() + " ";
        in_text.pop_back();
      }
      line += filler_word(rng) + " ";
      if (line.size() > 60) {
        text += line + "\r\n";
        line.clear();
      }
    }
    // Keywords that found no place in the loop still go in, or the rates of the pool would come
    // out too low.
    for (const std::string& k : in_text) text += k + " and more\r\n";
    // Taken after the last addition, so that the directory record gives the true size of the file.
    r.length = static_cast<uint32_t>(text.size());
    directory += talm::encode_dir_record(r);
    write_bytes(mail_path(dir, r.number), text);
  }
  write_bytes(dir + "/SYSTEM/DIRMES.SYS", directory);
}

// The last digit of u becomes the digit, and the rest is written in base 26 with the lowest place
// first. For 273 the digit is 3 and the rest is 27, which gives Q3BBA. Callsigns repeat from u =
// 175760 on.
std::string callsign(int u) {
  std::string c = "Q" + std::to_string(u % 10);
  int rest = u / 10;
  for (int i = 0; i < 3; ++i, rest /= 26) c += static_cast<char>('A' + rest % 26);
  return c;
}

// A keyword file at path of users users, keywords each, and the marker;
// the distinct keywords go to keywords_path, one a line.
void make_keyword_file(const std::string& dir, const std::string& name, int users, int keywords,
                       uint32_t marker, const KeywordPool& pool, Rng& rng,
                       const std::string& keywords_path) {
  // The library is given a bare name and works in the current folder, so the function moves there
  // and back. keywords_path is written after the return, so a relative one counts from the
  // caller's folder.
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  // Clears the file of an earlier case, so that rf_create starts afresh. The library is given the
  // name without its .fil ending.
  fs::remove(name + ".fil");
  if (rf_create(name.c_str(), talm::kKeywordFileChains, talm::kKeywordIndexCount,
                std::span<const int16_t>(talm::kKeywordIndexDefinition)) != 1) {
    std::cerr << "rf_create failed\n";
    std::exit(1);
  }
  int h = rf_open(name.c_str(), 1, 0);
  rf_add(h, talm::kMarkerKey, talm::kUserKeyLength);
  std::string item = talm::format_marker(marker);
  // An item goes to the record added just before, so each rf_add must be followed by its own
  // items.
  rf_add_item(h, item.data(), static_cast<int>(item.size()));
  std::set<std::string> all;
  for (int u = 0; u < users; ++u) {
    const std::string call = talm::user_key(callsign(u));
    rf_add(h, call.data(), talm::kUserKeyLength);
    std::set<std::string> own;
    // Counts distinct words, so the loop needs a pool with at least that many. Popular words come
    // up often and are drawn again when the user already has them.
    while (own.size() < static_cast<size_t>(keywords)) {
      const std::string& k = pool.for_user(rng);
      if (!own.insert(k).second) continue;
      rf_add_item(h, k.data(), static_cast<int>(k.size()));
      // The union over all users: grep gets each word once, however many users share it.
      all.insert(k);
    }
  }
  rf_close(h);
  fs::current_path(previous);
  std::string list;
  for (const std::string& k : all) list += k + "\n";
  write_bytes(keywords_path, list);
}

// --- Running and measuring ---------------------------------------------------

struct Measure {
  double seconds = 0;
  long peak_kb = 0;
  // The exit status of the child, 127 when it could not be started, or -1 when it did not exit by
  // itself.
  int status = 0;
};

// Runs argv in dir with its output thrown away: wall time and peak memory.
// The child is spawned without copying this process's memory, so its start
// costs the same however large this process has grown.
Measure run(const std::vector<std::string>& argv, const std::string& dir,
            const std::string& out = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order given here. The folder changes first, so relative
  // arguments and a relative out are taken from dir.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Done after standard output is opened, so that error output goes to the same place.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  // posix_spawnp asks for pointers to non-const char but does not change the strings. They belong
  // to argv, which outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The clock starts before the spawn, so the cost of starting the process is part of the time,
  // for the scanner and for what it is compared with.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Measure m;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    m.status = 127;
    return m;
  }
  int status = 0;
  // wait4 reports the usage of this one child. The totals that getrusage keeps for children would
  // carry the largest peak of earlier runs into later ones.
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  // Linux gives this value in kilobytes.
  m.peak_kb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

// Files that argv opens, counted by strace; -1 when strace is missing.
long files_opened(const std::vector<std::string>& argv, const std::string& dir,
                  const std::string& scratch) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
  // The option -f follows threads and child processes, and -o keeps the trace apart from the
  // program's own output. scratch should be absolute, since strace runs in dir while this process
  // reads the file from its own folder.
  std::vector<std::string> traced = {"strace", "-f",   "-qq", "-e", "trace=open,openat",
                                     "-o",     scratch};
  traced.insert(traced.end(), argv.begin(), argv.end());
  run(traced, dir);
  std::ifstream in(scratch);
  long count = 0;
  // Opens that failed end in "= -1" and are left out, such as paths tried in vain while a library
  // is searched for.
  for (std::string line; std::getline(in, line);) {
    // A call that another thread's call interrupts is shown twice: as
    // unfinished, and as resumed with its result. It counts once.
    if (line.find("open") != std::string::npos && line.find("= -1") == std::string::npos &&
        line.find("<unfinished") == std::string::npos) {
      ++count;
    }
  }
  fs::remove(scratch);
  return count;
}

// Takes a copy because it sorts. An even count gives the mean of the two middle values: 1, 2, 3
// and 10 give 2.5. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
// For an even count this takes the upper of the two middle values: 10 and 20 give 20.
long median(std::vector<long> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Comparison {
  // compare fills the struct from a plain list of values, so the order of the fields here must
  // match the order there.
  double scan_s, grep_s;
  double dry_s;  // the scan with --dry-run: no append, journal or flush
  long scan_kb, grep_kb;
  long scan_opens, grep_opens;
  uint64_t report_bytes;
};

// Interleaved runs of the scanner (from the same keyword file and an empty
// mail import file each time) and of grep over files.
Comparison compare(const Options& o, const std::string& dir, const std::string& keyword_file,
                   const std::string& keywords_list, const std::vector<std::string>& grep_files) {
  // Made absolute because run changes to dir before it starts the program.
  const std::string scanner = fs::absolute(o.bin + "/TALMERON").string();
  // Fixed strings from a file, searched through folders, with a count of matching lines for each
  // file.
  std::vector<std::string> grep = {"grep", "-rcF", "-f", keywords_list};
  grep.insert(grep.end(), grep_files.begin(), grep_files.end());
  const std::string pristine = read_bytes(keyword_file);
  // A scan moves the marker and appends to the import file. Without a reset, the next scan would
  // find no new bulletins and its time would mean nothing.
  auto reset = [&] {
    write_bytes(dir + "/TALMERON.fil", pristine);
    write_bytes(dir + "/MAIL/MAIL.IN", "");
  };
  std::vector<double> scan_s, grep_s, dry_s;
  std::vector<long> scan_kb, grep_kb;
  uint64_t report_bytes = 0;
  // The three programs take turns, so that a slow spell of the machine falls on all of them and
  // not on one alone.
  for (int r = 0; r < o.runs; ++r) {
    reset();
    Measure s = run({scanner}, dir);
    if (s.status != 0) std::cerr << "TALMERON exited with " << s.status << "\n";
    // Has to be read before the next reset, which empties the import file.
    report_bytes = fs::file_size(dir + "/MAIL/MAIL.IN");
    Measure g = run(grep, dir);
    // The dry run must start from the same marker as the full scan did.
    reset();
    Measure d = run({scanner, "--dry-run"}, dir);
    scan_s.push_back(s.seconds);
    dry_s.push_back(d.seconds);
    scan_kb.push_back(s.peak_kb);
    grep_s.push_back(g.seconds);
    grep_kb.push_back(g.peak_kb);
  }
  // Files are counted in separate runs, since tracing slows a program down and would spoil the
  // times.
  reset();
  long scan_opens = files_opened({scanner}, dir, dir + "/../strace.out");
  long grep_opens = files_opened(grep, dir, dir + "/../strace.out");
  return {median(scan_s),  median(grep_s), median(dry_s), median(scan_kb),
          median(grep_kb), scan_opens,     grep_opens,    report_bytes};
}

// The column widths repeat those of print_row; change both together.
void print_header() {
  std::printf("%-30s %7s %7s %6s %7s %7s %6s %7s %7s %8s %8s %7s\n", "case", "scan s", "grep s",
              "ratio", "vs 1st", "dry s", "ratio", "scan MB", "grep MB", "scan opn", "grep opn",
              "rep MB");
}

void print_row(const std::string& name, const Comparison& c, double first_scan_s) {
  // "vs 1st" divides by the scan time that the caller passes in, so a case compared with itself
  // shows 1.00. Kilobytes and bytes are both turned into megabytes.
  std::printf("%-30s %7.3f %7.3f %6.2f %7.2f %7.3f %6.2f %7.1f %7.1f %8ld %8ld %7.1f\n",
              name.c_str(), c.scan_s, c.grep_s, c.scan_s / c.grep_s, c.scan_s / first_scan_s,
              c.dry_s, c.dry_s / c.grep_s, c.scan_kb / 1024.0, c.grep_kb / 1024.0, c.scan_opens,
              c.grep_opens, static_cast<double>(c.report_bytes) / (1 << 20));
  // Output to a pipe or file is buffered, and this shows each row as soon as its case is done.
  std::fflush(stdout);
}

// The folder of the main BBS for bulletins, made once and reused.
std::string bbs_folder(const Options& o, const std::string& name, uint32_t bulletins,
                       const KeywordPool& pool) {
  std::string dir = fs::absolute(o.data + "/" + name).string();
  std::string stamp = dir + "/.made";
  // The stamp records what the folder was made with, for example "20000 2048". Another count or
  // text size makes the folder anew.
  std::string want = std::to_string(bulletins) + " " + std::to_string(o.text_bytes);
  if (fs::exists(stamp) && read_bytes(stamp) == want) return dir;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::cerr << "generating " << bulletins << " bulletins in " << dir << "\n";
  // Seeded by the bulletin count and not taken from the caller, so the texts do not depend on what
  // was drawn before.
  Rng rng(bulletins);
  make_bulletins(dir, bulletins, o.text_bytes, pool, rng);
  // Written last: a generation cut short leaves no stamp, and the next run clears the folder and
  // starts over.
  write_bytes(stamp, want);
  return dir;
}

// The message folders, without the mail import file beside them.
std::vector<std::string> mail_folders() {
  // Relative paths, which hold because grep is run inside the BBS folder.
  std::vector<std::string> folders;
  for (int d = 0; d <= 9; ++d) folders.push_back("MAIL/MAIL" + std::to_string(d));
  return folders;
}

// One case: a keyword file of users users (and the marker) in dir, kept
// as name, then the scanner against grep over grep_files.
Comparison scan_case(const Options& o, const std::string& dir, const std::string& name, int users,
                     uint32_t marker, const KeywordPool& pool,
                     const std::vector<std::string>& grep_files) {
  // Seeded by the name of the case, so that its users get the same keywords whichever cases ran
  // before it.
  Rng rng(std::hash<std::string>{}(name));
  // The copy lies beside the BBS folder, out of reach of the scans, which change TALMERON.fil
  // inside it.
  std::string kf = dir + "/../TALMERON-" + name + ".fil";
  std::string list = fs::absolute(dir + "/../keywords-" + name + ".txt").string();
  make_keyword_file(dir, "TALMERON", users, o.keywords, marker, pool, rng, list);
  fs::copy_file(dir + "/TALMERON.fil", kf, fs::copy_options::overwrite_existing);
  return compare(o, dir, kf, list, grep_files);
}

std::string users_case(uint32_t bulletins, int users) {
  return std::to_string(bulletins) + " x " + std::to_string(users) + " users";
}

void scan_cases(const Options& o, const KeywordPool& pool) {
  print_header();
  std::string dir = bbs_folder(o, "bbs", o.bulletins, pool);
  double first = 0;
  for (int users : o.users) {
    // With marker 0 all bulletins count as new, so the scan covers the whole BBS.
    Comparison c = scan_case(o, dir, std::to_string(users), users, 0, pool, mail_folders());
    // The first case sets the measure for the "vs 1st" column; 0 stands for not yet set.
    if (first == 0) first = c.scan_s;
    print_row(users_case(o.bulletins, users), c, first);
  }

  if (o.nightly) {
    // The same BBS with the marker before the newest bulletins; grep over
    // only their message files.
    uint32_t fresh = std::max<uint32_t>(
        1, static_cast<uint32_t>(std::lround(o.bulletins * o.nightly_percent / 100)));
    // The marker is the last old bulletin. With 20000 bulletins and 1 percent, 200 are new and the
    // marker is 100001 + 20000 - 200 - 1 = 119800, which leaves 119801 to 120000 for the scan and
    // for grep.
    uint32_t marker = kFirstNumber + o.bulletins - fresh - 1;
    std::vector<std::string> files;
    for (uint32_t n = marker + 1; n < kFirstNumber + o.bulletins; ++n) {
      files.push_back(mail_path(dir, n));
    }
    Comparison c = scan_case(o, dir, "nightly", o.nightly_users, marker, pool, files);
    print_row("nightly " + std::to_string(fresh) + " new x " + std::to_string(o.nightly_users), c,
              c.scan_s);
  }

  if (o.big_bulletins > 0) {
    std::string big = bbs_folder(o, "bbs-big", o.big_bulletins, pool);
    Comparison c = scan_case(o, big, "big", o.big_users, 0, pool, mail_folders());
    print_row(users_case(o.big_bulletins, o.big_users), c, c.scan_s);
  }
}

// The keyword tools next to `true`: per run medians of interleaved runs.
void tool_cases(const Options& o, const KeywordPool& pool) {
  std::string dir = fs::absolute(o.data + "/tools").string();
  fs::create_directories(dir);
  std::string stamp = dir + "/.made";
  if (!fs::exists(stamp) || read_bytes(stamp) != std::to_string(o.tool_users)) {
    std::cerr << "generating a keyword file of " << o.tool_users << " users\n";
    Rng rng(7);
    make_keyword_file(dir, "TALMERON", o.tool_users, o.keywords, 0, pool, rng, dir + "/kw.txt");
    write_bytes(stamp, std::to_string(o.tool_users));
  }
  // A user from the middle of the file. For 100000 users this is number 50000, Q0IKH.
  const std::string caller = callsign(o.tool_users / 2);
  auto tool = [&](const char* name) { return fs::absolute(o.bin + "/" + name).string(); };
  const std::vector<std::string> see = {tool("@TALMSEE"), caller, "x", "x", "x"};
  // The word has eleven letters and pool words have at most nine, so no user has it beforehand.
  const std::vector<std::string> put = {tool("@TALMPUT"), caller, "x", "x", "x", "ZZBENCHWORD"};
  const std::vector<std::string> cut = {tool("@TALMCUT"), caller, "x", "x", "x", "ZZBENCHWORD"};
  const std::vector<std::string> bare = {"true"};
  std::vector<double> t_true, t_see, t_put, t_cut;
  // The order matters: @TALMCUT takes away the word that @TALMPUT has just added, so each round
  // starts with the same keywords for the caller.
  for (int r = 0; r < o.tool_runs; ++r) {
    t_true.push_back(run(bare, dir).seconds);
    t_see.push_back(run(see, dir).seconds);
    t_put.push_back(run(put, dir).seconds);
    t_cut.push_back(run(cut, dir).seconds);
  }
  // The time to start and end a program that does nothing. The second column shows how many times
  // that a tool takes.
  double base = median(t_true);
  std::printf("\n%-30s %7s %7s\n", "tool run (keyword file of users)", "ms", "/ true");
  auto row = [&](const std::string& name, double s) {
    std::printf("%-30s %7.3f %7.2f\n", name.c_str(), s * 1000, s / base);
  };
  row("true", base);
  row("@TALMSEE known caller (" + std::to_string(o.tool_users) + ")", median(t_see));
  row("@TALMPUT one word", median(t_put));
  row("@TALMCUT one word", median(t_cut));
}

// "50,500" gives 50 and 500. A part without a number makes stoi throw, which main turns into the
// usage text; an empty text gives an empty list, which main refuses.
std::vector<int> int_list(const std::string& text) {
  std::vector<int> v;
  std::stringstream s(text);
  for (std::string part; std::getline(s, part, ',');) v.push_back(std::stoi(part));
  return v;
}

}  // namespace

int main(int argc, char** argv) try {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Returns the argument after the option and moves i past it, so that the loop does not take
    // the value for an option. A missing value ends the program with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--bin")
      o.bin = value();
    else if (a == "--data")
      o.data = value();
    else if (a == "--bulletins")
      o.bulletins = static_cast<uint32_t>(std::stoul(value()));
    else if (a == "--users")
      o.users = int_list(value());
    else if (a == "--keywords")
      o.keywords = std::stoi(value());
    else if (a == "--text-bytes")
      o.text_bytes = std::stoul(value());
    else if (a == "--runs")
      o.runs = std::stoi(value());
    else if (a == "--big-bulletins")
      o.big_bulletins = static_cast<uint32_t>(std::stoul(value()));
    else if (a == "--big-users")
      o.big_users = std::stoi(value());
    else if (a == "--nightly-users")
      o.nightly_users = std::stoi(value());
    else if (a == "--nightly-percent")
      o.nightly_percent = std::stod(value());
    else if (a == "--tool-users")
      o.tool_users = std::stoi(value());
    else if (a == "--tool-runs")
      o.tool_runs = std::stoi(value());
    else if (a == "--tools-only")
      o.scans = false;
    else {
      // Unknown options and --help print the same text; the status tells them apart.
      std::cerr << kUsage;
      return a == "--help" ? 0 : 2;
    }
  }
  // A user count of 0 is how these two parts are switched off, so this has to wait until all
  // options are read.
  o.nightly = o.nightly_users > 0;
  o.tools = o.tool_users > 0;
  // An empty user list would leave max_element below with nothing to point at, and without a run
  // there is no median.
  if (o.users.empty() || o.runs < 1 || o.bulletins < 1) {
    std::cerr << kUsage;
    return 2;
  }
  // The fixed seed draws the same words in the same order in each run, so a smaller pool is the
  // beginning of a larger one.
  Rng rng(1);
  const int largest =
      std::max({*std::max_element(o.users.begin(), o.users.end()), o.big_users, o.nightly_users});
  // The pool grows with the largest user count of the scans: 1000 + 5000 = 6000 words by default.
  KeywordPool pool(static_cast<size_t>(1000 + largest), rng);
  fs::create_directories(o.data);
  if (o.scans) scan_cases(o, pool);
  if (o.tools) tool_cases(o, pool);
  return 0;
} catch (const std::exception& e) {
  // A number option that holds no number.
  std::cerr << e.what() << "\n" << kUsage;
  return 2;
}
