// TALMADM marker: shows the last-scanned marker, sets it to a number, or
// sets it to the newest bulletin of the BBS's directory.
#include <array>
#include <charconv>

#include "admin/command_steps.h"
#include "kwfile/keyword_file.h"
#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "scanner/dir_record.h"
#include "scanner/host_config.h"

namespace talm::admin {

namespace {

// The number of the last record of DIRMES.SYS, found through INIT.SRV as
// the scanner finds it; 0 when the directory holds no bulletin record.
bool newest_bulletin(uint32_t* number, Io io) {
  HostConfig config;
  if (!read_host_config(config)) {
    io.err << "TALMADM: cannot read " << kInitSrv << " in the current folder\n";
    return false;
  }
  std::unique_ptr<File> dir = env().open(config.dirmes_path, Access::kRead, nullptr);
  if (!dir) {
    io.err << "TALMADM: cannot open the bulletin directory " << config.dirmes_path << "\n";
    return false;
  }
  const uint64_t count = dir_record_count(*dir);
  *number = 0;
  // Record 0 is the directory's header, never a bulletin.
  if (count >= 2) {
    std::array<char, kDirRecordSize> bytes{};
    if (dir->read_at(static_cast<long long>((count - 1) * kDirRecordSize), bytes) !=
        kDirRecordSize) {
      io.err << "TALMADM: cannot read " << config.dirmes_path << "\n";
      return false;
    }
    *number = decode_dir_head(bytes).number;
  }
  dir->close();
  return true;
}

bool parse_number(const std::string& text, uint32_t* value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && p == end;
}

int show_marker(const Args& args, Io io) {
  HeldFile held;
  if (!hold_and_read(args.file(), &held, io)) return kExitFailed;
  KeywordContents contents;
  if (!read_held_contents(held, &contents, io)) return kExitFailed;
  const std::optional<uint32_t> value = marker_value(contents);
  io.out << (value ? std::to_string(*value) : std::string("none")) << "\n";
  return kExitOk;
}

}  // namespace

int run_marker(const Args& args, Io io) {
  const bool set = args.values.contains("--set");
  const bool latest = args.has("--latest");
  if (!set && !latest) return show_marker(args, io);
  if (set && latest) {
    io.err << "TALMADM: marker takes --set or --latest, not both\n";
    return kExitUsage;
  }
  uint32_t value = 0;
  if (set && !parse_number(args.values.at("--set"), &value)) {
    io.err << "TALMADM: --set needs a bulletin number, not " << args.values.at("--set") << "\n";
    return kExitUsage;
  }
  if (latest && !newest_bulletin(&value, io)) return kExitFailed;

  const KeywordTarget target = keyword_target(args.file());
  std::string read_error;
  const bool holds_nothing = env().kind(target.path) == FileKind::kMissing ||
                             read_whole_file(target.path, &read_error) == std::string();
  if (target.is_standard() && holds_nothing) {
    // A new BBS, or a creation cut short (0 bytes): the keyword file is
    // built as the tools build it.
    KeywordFile file;
    const KwResult opened =
        open_keyword_file(file, KeywordOpen::kCreate, kAdminLockWait, target.folder);
    const bool stored =
        opened == KwResult::kOk && store_marker(file.handle, value) == KwResult::kOk;
    if (close_keyword_file(file) != KwResult::kOk || !stored) {
      io.err << "TALMADM: cannot create " << target.path << " with the marker: "
             << describe(opened == KwResult::kOk ? KwResult::kWriteError : opened) << "\n";
      return kExitFailed;
    }
  } else {
    HeldFile held;
    if (!hold_and_read(args.file(), &held, io) || !require_sound(held, io)) return kExitFailed;
    LibraryHandle handle(held.target.path, true);
    const bool stored = handle.get() != 0 && store_marker(handle.get(), value) == KwResult::kOk;
    if (!handle.close() || !stored) {
      io.err << "TALMADM: cannot store the marker in " << held.target.path << "\n";
      return kExitFailed;
    }
  }
  io.out << "marker set to " << value << "\n";
  return kExitOk;
}

}  // namespace talm::admin
