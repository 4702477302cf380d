// Steps that TALMADM's subcommands share: taking the keyword file's lock
// and reading the file, refusing a file that is not sound, opening it
// through the record file library, and moving a new file into its place.
#pragma once

#include <string>

#include "admin/commands.h"
#include "admin/keyword_store.h"
#include "admin/keyword_target.h"

namespace talm::admin {

// A keyword file held under its lock, with its bytes as they were read.
struct HeldFile {
  KeywordTarget target;
  LockGuard lock;
  std::string bytes;
};

// Takes the lock of the target named by file_argument and reads the file.
// False after an error line on io.err (a missing file is an error).
bool hold_and_read(const std::string& file_argument, HeldFile* held, Io io);

// Whether the held bytes are a sound keyword file; if not, says so on
// io.err and names the subcommand that deals with it.
bool require_sound(const HeldFile& held, Io io);

// Reads every record and item of the held file through the library. False
// after an error line.
bool read_held_contents(const HeldFile& held, KeywordContents* contents, Io io);

// The record file library's handle on the held file, closed at the end.
class LibraryHandle {
 public:
  LibraryHandle(const std::string& path, bool writable);
  ~LibraryHandle();
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  int get() const { return handle_; }
  // Closes now; false when the close failed.
  bool close();

 private:
  int handle_ = 0;
};

// Whether the file at path is a sound keyword file holding exactly
// expected. Says what is wrong on io.err.
bool new_file_holds(const std::string& path, const KeywordContents& expected, Io io);

// Moves fresh over the held file in one step (its owner, mode and a
// symbolic link are kept), first copying the old bytes to keep_as unless
// that is empty. False after an error line; the held file is then as it was.
bool put_in_place(const HeldFile& held, const std::string& fresh, const std::string& keep_as,
                  Io io);

}  // namespace talm::admin
