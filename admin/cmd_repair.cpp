// TALMADM repair: what can still be reached of a damaged keyword file goes
// into a new file; it replaces the old one only when asked, and the old one
// is always kept.
#include "admin/command_steps.h"
#include "admin/file_check.h"
#include "admin/salvage.h"

namespace talm::admin {

namespace {

// Rebuilds a keyword file from what salvage finds in the held bytes, so unlike run_compact it does
// not ask for a sound file. The result is written to .REP and verified before anything is
// reported, and put_in_place is called only with --replace. A negative position means that a
// problem has no place in the file, and none is printed.
void list(const char* what, const std::vector<Problem>& problems, std::ostream& out) {
  for (const Problem& p : problems) {
    out << what << ": ";
    if (p.position >= 0) out << "at " << p.position << ": ";
    out << p.text << "\n";
  }
}

}  // namespace

int run_repair(const Args& args, Io io) {
  HeldFile held;
  if (!hold_and_read(args.file(), &held, io)) return kExitFailed;
  const SalvageReport report = salvage(held.bytes);
  if (!report.usable) {
    io.err << "TALMADM: " << held.target.path << " is not a keyword file; nothing is done\n";
    return kExitFailed;
  }
  const bool replace = args.has("--replace");
  const std::string damaged = held.target.beside(".DMG");
  // Tested before .REP is touched, so a refusal leaves an earlier salvage in place.
  if (replace && env().kind(damaged) != FileKind::kMissing) {
    io.err << "TALMADM: " << damaged << " is already there; move it away first, so that no "
           << "earlier copy is lost\n";
    return kExitFailed;
  }
  const std::string salvaged = held.target.beside(".REP");
  std::string error;
  if (env().kind(salvaged) != FileKind::kMissing) env().remove(salvaged);
  if (!write_contents(salvaged, report.contents, &error)) {
    io.err << "TALMADM: " << error << "\n";
    return kExitFailed;
  }
  if (!new_file_holds(salvaged, report.contents, io)) return kExitFailed;

  list("recovered", report.recovered, io.out);
  list("lost", report.lost, io.out);
  size_t users = 0;
  size_t keywords = 0;
  for (const StoredRecord& r : report.contents.records) {
    // The marker is stored as a record too, but is reported apart from the users.
    if (is_marker(r)) continue;
    ++users;
    keywords += r.items.size();
  }
  io.out << "salvaged " << users << " users and " << keywords << " keywords"
         << (marker_value(report.contents) ? " and the marker" : "") << " into " << salvaged
         << "\n";
  // Entries listed as lost do not change the exit status.
  if (!replace) return kExitOk;
  // On failure .REP is not removed, so the salvage is still there.
  if (!put_in_place(held, salvaged, damaged, io)) return kExitFailed;
  io.out << held.target.path << " is replaced; the old file is kept as " << damaged << "\n";
  return kExitOk;
}

}  // namespace talm::admin
