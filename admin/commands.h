// TALMADM's subcommands: each takes its parsed command line and two
// streams (the answer on out, errors on err) and returns the exit status.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace talm::admin {

// Exit statuses of TALMADM.
inline constexpr int kExitOk = 0;      // done; for check: the file is sound
inline constexpr int kExitFailed = 1;  // the file is not sound, or the subcommand failed
inline constexpr int kExitUsage = 2;   // the command line is wrong

struct Args {
  std::set<std::string> flags;                // options without a value, as given
  std::map<std::string, std::string> values;  // options with a value
  std::vector<std::string> positional;

  bool has(const char* flag) const { return flags.contains(flag); }
  // The single FILE argument, or "" for the default.
  std::string file() const { return positional.empty() ? std::string() : positional.back(); }
};

struct Io {
  std::ostream& out;
  std::ostream& err;
};

int run_check(const Args& args, Io io);
int run_dump(const Args& args, Io io);
int run_marker(const Args& args, Io io);
int run_compact(const Args& args, Io io);
int run_repair(const Args& args, Io io);
int run_user_delete(const Args& args, Io io);
int run_keyword_delete(const Args& args, Io io);

}  // namespace talm::admin
