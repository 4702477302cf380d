// TALMADM compact: the same users, keywords and marker in a new file without
// dead bytes, checked, then moved into the old file's place.
#include <algorithm>

#include "admin/command_steps.h"

namespace talm::admin {

// Rebuilds the file from its records instead of editing it: the contents are read through the
// library, thinned if asked, written beside the original as .NEW, read back and compared, and then
// put in the original's place. Up to that last step the original is only read, under the lock that
// held keeps.
int run_compact(const Args& args, Io io) {
  HeldFile held;
  if (!hold_and_read(args.file(), &held, io) || !require_sound(held, io)) return kExitFailed;
  KeywordContents contents;
  if (!read_held_contents(held, &contents, io)) return kExitFailed;
  size_t dropped = 0;
  if (args.has("--drop-empty")) {
    auto& records = contents.records;
    // The marker record stays even when it has no items.
    const auto empty_user = [](const StoredRecord& r) { return !is_marker(r) && r.items.empty(); };
    // Counted before remove_if, which leaves unspecified values behind the kept records.
    dropped = static_cast<size_t>(std::count_if(records.begin(), records.end(), empty_user));
    records.erase(std::remove_if(records.begin(), records.end(), empty_user), records.end());
  }
  const std::string fresh = held.target.beside(".NEW");
  std::string error;
  // Clears a .NEW file left by an earlier run.
  if (env().kind(fresh) != FileKind::kMissing) env().remove(fresh);
  if (!write_contents(fresh, contents, &error)) {
    io.err << "TALMADM: " << error << "; " << held.target.path << " is left as it is\n";
    return kExitFailed;
  }
  const bool checked = new_file_holds(fresh, contents, io);
  const std::string keep = args.has("--no-backup") ? "" : held.target.beside(".BAK");
  // A file that failed its check never reaches put_in_place.
  if (!checked || !put_in_place(held, fresh, keep, io)) {
    env().remove(fresh);
    return kExitFailed;
  }
  std::optional<std::string> after = read_whole_file(held.target.path, &error);
  io.out << "compacted " << held.target.path << ": " << held.bytes.size() << " bytes before, "
         << (after ? after->size() : 0) << " after";
  if (dropped > 0) io.out << ", " << dropped << " users without keywords left out";
  io.out << "\n";
  if (!keep.empty()) io.out << "the old file is kept as " << keep << "\n";
  return kExitOk;
}

}  // namespace talm::admin
