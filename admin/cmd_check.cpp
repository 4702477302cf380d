// TALMADM check: every problem of the keyword file with its position, and a
// summary line.
#include "admin/command_steps.h"
#include "admin/file_check.h"
#include "recfile/checker.h"
#include "recfile/recfile.h"

namespace talm::admin {

int run_check(const Args& args, Io io) {
  HeldFile held;
  if (!hold_and_read(args.file(), &held, io)) return kExitFailed;
  const std::string& path = held.target.path;
  const RecordImage image(held.bytes);
  CheckReport report = check_image(image);
  if (report.sound()) {
    // The library's own view: it must open the file and agree on the trie.
    // A file this account may only read is still checked from its bytes.
    LibraryHandle handle(path, false);
    if (handle.get() != 0) {
      if (const rf::TrieCheck tries = rf::check_tries(handle.get()); !tries.ok) {
        report.problems.push_back({-1, "the library's trie check: " + tries.problem});
      }
    } else if (rf_errno != RF_ACCESS_DENIED) {
      report.problems.push_back(
          {-1, "the record file library cannot open it (error " + std::to_string(rf_errno) + ")"});
    }
  }
  for (const Problem& p : report.problems) {
    io.out << path << ": ";
    if (p.position >= 0) io.out << "at " << p.position << ": ";
    io.out << p.text << "\n";
  }
  if (!report.sound()) {
    io.out << path << ": not sound, " << report.problems.size() << " problem"
           << (report.problems.size() == 1 ? "" : "s") << "\n";
    return kExitFailed;
  }
  io.out << path << ": sound: " << report.users << " users, " << report.keywords << " keywords, "
         << (report.has_marker ? "a" : "no") << " marker, " << report.dead_bytes
         << " dead bytes of " << image.size() << "\n";
  return kExitOk;
}

}  // namespace talm::admin
