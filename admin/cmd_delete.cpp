// TALMADM user delete and keyword delete: a sysop removes a caller, or one
// of a caller's keywords, with the same effect as the caller's own tool.
#include <memory>
#include <span>
#include <string_view>

#include "admin/command_steps.h"
#include "kwfile/schema.h"
#include "kwfile/users.h"
#include "recfile/recfile.h"
#include "tools/delete_tool.h"
#include "tools/keyword_frame.h"

namespace talm::admin {

namespace {

// Holds the file, checks it, opens it for writing and finds the caller's
// record, which becomes current. False after an error line.
std::unique_ptr<LibraryHandle> open_user(const Args& args, HeldFile* held, KeywordRun* run, Io io) {
  const auto file = args.values.find("--file");
  if (!hold_and_read(file == args.values.end() ? "" : file->second, held, io) ||
      !require_sound(*held, io)) {
    return nullptr;
  }
  auto handle = std::make_unique<LibraryHandle>(held->target.path, true);
  if (handle->get() == 0) {
    io.err << "TALMADM: cannot open " << held->target.path << " (library error " << rf_errno
           << ")\n";
    return nullptr;
  }
  run->file.handle = handle->get();
  run->caller = caller_callsign(args.positional[0].c_str());
  make_item_buffer(*run);
  if (is_marker_key(run->caller.user_key)) {
    io.err << "TALMADM: " << kMarkerKey << " is the last-scanned marker, not a user (see "
           << "TALMADM marker)\n";
    return nullptr;
  }
  if (run->caller.callsign.empty() ||
      find_user(run->file.handle, run->caller.user_key) != KwResult::kOk) {
    io.err << "TALMADM: there is no user " << args.positional[0] << " in " << held->target.path
           << "\n";
    return nullptr;
  }
  return handle;
}

}  // namespace

int run_user_delete(const Args& args, Io io) {
  HeldFile held;
  KeywordRun run;
  std::unique_ptr<LibraryHandle> handle = open_user(args, &held, &run, io);
  if (!handle) return kExitFailed;
  size_t keywords = 0;
  std::string_view item;
  while (next_keyword(run.file.handle, run.item_buffer, item) == KwResult::kOk) ++keywords;
  // The walk moved the current element to the last item; the record is
  // found again to be deleted with all its items (the library builds its
  // keys from the record as stored, so no image is passed).
  const bool deleted = find_user(run.file.handle, run.caller.user_key) == KwResult::kOk &&
                       rf_delete(run.file.handle, std::span<const char>()) > 0;
  // The handle is the sysop's own, closed below.
  run.file.handle = 0;
  if (!handle->close() || !deleted) {
    io.err << "TALMADM: cannot delete " << run.caller.callsign << " from " << held.target.path
           << "\n";
    return kExitFailed;
  }
  io.out << "user " << run.caller.callsign << " deleted with " << keywords << " keywords\n";
  return kExitOk;
}

int run_keyword_delete(const Args& args, Io io) {
  HeldFile held;
  KeywordRun run;
  std::unique_ptr<LibraryHandle> handle = open_user(args, &held, &run, io);
  if (!handle) return kExitFailed;
  split_words(args.positional[1], [&](const std::string& word) { delete_keyword(run, word); });
  run.file.handle = 0;
  const bool closed = handle->close();
  io.out << run.output;
  if (run.failed || !closed) {
    io.err << "TALMADM: cannot change " << held.target.path << "\n";
    return kExitFailed;
  }
  if (run.output.empty()) {
    io.err << "TALMADM: " << run.caller.callsign << " has no keyword that matches "
           << args.positional[1] << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace talm::admin
