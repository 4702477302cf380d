// The shared steps of TALMADM's subcommands.
#include "admin/command_steps.h"

#include "admin/file_check.h"
#include "recfile/recfile.h"

namespace talm::admin {

// Takes the lock and then reads the file, in that order, so that the bytes are those of a file
// already held. The lock is stored in the HeldFile and lasts as long as the caller keeps it. The
// other steps build on this: require_sound judges the bytes in memory, while read_held_contents
// opens the path again through the library. A step that fails has already written its error line,
// so callers just return.
bool hold_and_read(const std::string& file_argument, HeldFile* held, Io io) {
  held->target = keyword_target(file_argument);
  std::string error;
  if (!lock_target(held->target, held->lock, kAdminLockWait, &error)) {
    io.err << "TALMADM: " << error << "\n";
    return false;
  }
  std::optional<std::string> bytes = read_whole_file(held->target.path, &error);
  if (bytes) {
    held->bytes = std::move(*bytes);
    return true;
  }
  io.err << "TALMADM: " << error << "\n";
  return false;
}

bool require_sound(const HeldFile& held, Io io) {
  const RecordImage image(held.bytes);
  const CheckReport report = check_image(image);
  if (report.sound()) return true;
  // Chooses the message only: without the keyword layout there is nothing to repair, so check and
  // repair are suggested just for a damaged keyword file.
  if (!image.layout_ok() || !has_keyword_layout(image)) {
    io.err << "TALMADM: " << held.target.path << " is not a keyword file; it is left as it is\n";
  } else {
    io.err << "TALMADM: " << held.target.path << " is damaged (" << report.problems.size()
           << " problems; TALMADM check lists them, TALMADM repair salvages it); it is left as "
              "it is\n";
  }
  return false;
}

bool read_held_contents(const HeldFile& held, KeywordContents* contents, Io io) {
  LibraryHandle handle(held.target.path, false);
  std::string error;
  // 0 stands for no handle.
  if (handle.get() == 0) {
    io.err << "TALMADM: cannot open " << held.target.path << " (library error " << rf_errno
           << ")\n";
    return false;
  }
  if (!read_contents(handle.get(), contents, &error)) {
    io.err << "TALMADM: " << held.target.path << ": " << error << "\n";
    return false;
  }
  return true;
}

LibraryHandle::LibraryHandle(const std::string& path, bool writable)
    : handle_(rf_open(path.c_str(), writable ? 1 : 0, 0)) {}

LibraryHandle::~LibraryHandle() { close(); }

// A caller that writes should call this itself and test the result, because the destructor drops
// it.
bool LibraryHandle::close() {
  if (handle_ == 0) return true;
  const bool ok = rf_close(handle_) == 1;
  // Cleared even after a failed close, so that the destructor does not close the handle again.
  handle_ = 0;
  return ok;
}

// Whether the file at path is a sound keyword file holding exactly
// expected. Says what is wrong on io.err.
bool new_file_holds(const std::string& path, const KeywordContents& expected, Io io) {
  std::string error;
  std::optional<std::string> bytes = read_whole_file(path, &error);
  // The bytes are checked first; the library opens the file only once they are sound.
  if (!bytes || !check_image(RecordImage(*bytes)).sound()) {
    io.err << "TALMADM: the new file " << path << " does not check out\n";
    return false;
  }
  KeywordContents written;
  LibraryHandle handle(path, false);
  // Soundness alone would not show a missing user or keyword, so the contents are compared too.
  if (handle.get() == 0 || !read_contents(handle.get(), &written, &error) || written != expected) {
    io.err << "TALMADM: the new file " << path << " does not hold what was written\n";
    return false;
  }
  return true;
}

// When the replace fails, fresh and a copy already written to keep_as remain; what happens to
// fresh is up to the caller.
bool put_in_place(const HeldFile& held, const std::string& fresh, const std::string& keep_as,
                  Io io) {
  std::string error;
  // The old bytes are copied rather than moved, so the keyword file itself
  // (its owner, mode, links) stays where it is until the one-step replace.
  if (!keep_as.empty() && !write_new_file(keep_as, held.bytes, &error)) {
    io.err << "TALMADM: " << error << "; " << held.target.path << " is left as it is\n";
    return false;
  }
  if (!env().replace(fresh, held.target.path)) {
    io.err << "TALMADM: cannot move " << fresh << " over " << held.target.path
           << "; it is left as it is\n";
    return false;
  }
  return true;
}

}  // namespace talm::admin
