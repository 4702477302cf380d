// The platform layer: the one place where the system talks to the operating
// system. Record files, host files and message files are all reached through
// an Env, so tests can swap in an Env that fails a chosen read or write, or
// that silently drops every write after the n-th (a simulated crash).
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>

namespace talm {

// Why an open or create was refused.
enum class OpenFailure {
  kNone,
  kNotFound,      // the file (or a folder on its path) does not exist
  kNoHandles,     // the system has no free file handle
  kAccessDenied,  // permission refused
  kExists,        // create: the file is already there
  kNotRegular,    // open: a folder, FIFO, device or socket, not a regular file
  kOther,         // any other reason
};

// An open file with positioned, unbuffered byte access: every write has
// reached the operating system when the call returns.
class File {
 public:
  virtual ~File() = default;

  // Reads up to out.size() bytes from pos. Returns the number of bytes read
  // (less than asked at the end of the file, 0 past it), or -1 on an error.
  virtual long long read_at(long long pos, std::span<char> out) = 0;

  // Writes all of data at pos, growing the file when needed. Returns false
  // when the bytes could not all be written.
  virtual bool write_at(long long pos, std::span<const char> data) = 0;

  // The file's size in bytes, or -1 on an error.
  virtual long long size() = 0;

  // Cuts the file to size bytes. Returns false on an error.
  virtual bool truncate(long long size) = 0;

  // Makes every byte written to the file so far durable: when it returns
  // true, the bytes survive a power loss. Returns false on an error.
  virtual bool sync() = 0;

  // Copies length bytes from pos of this file to target at target_pos, as
  // read_at here and write_at there would. Returns the number of bytes
  // copied (fewer than asked only at the end of this file), or -1 when a
  // read or a write failed. Files of the same system copy without passing
  // the bytes through the program.
  virtual long long copy_to(long long pos, long long length, File& target, long long target_pos);

  // Asks the system to begin writing length bytes from pos to the disk now,
  // without waiting for them, so that a later sync() has less left to wait
  // for. Only sync() makes bytes durable. A file may ignore the request.
  virtual void start_writeback(long long pos, long long length) {
    (void)pos;
    (void)length;
  }

  // Waits until this process holds the file's exclusive lock, which it keeps
  // until the file is closed. Returns false when the lock cannot be taken.
  virtual bool lock_exclusive() = 0;

  // Closes the file. Returns false when the system reports an error. A file
  // that is destroyed without close() is closed silently.
  virtual bool close() = 0;
};

enum class Access { kRead, kReadWrite };

// What a path names.
enum class FileKind { kMissing, kRegular, kFolder, kOther };

// An OS lock held on a lock file. It is let go when the object is destroyed,
// and by the system when the process ends in any way, a kill included.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

enum class LockFailure {
  kNone,
  kTimedOut,  // another holder kept the lock for the whole wait
  kOther,     // the lock file could not be opened or created
};

// Paths are DOS paths: a backslash separates folders like a slash does, and
// a file or folder that does not exist under its exact name is found under a
// name that differs from it only in letter case.
class Env {
 public:
  virtual ~Env() = default;

  // Opens an existing regular file in binary mode; never creates one. The
  // open never blocks: a FIFO or device fails at once with kNotRegular.
  virtual std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) = 0;

  // Creates a new file, readable and writable, under the exact name given
  // (folders on the way are still found regardless of case). Fails with
  // kExists when a file of that name, in any letter case, is already there.
  virtual std::unique_ptr<File> create(const std::string& path, OpenFailure* why) = 0;

  // Opens a file for reading and writing, creating it when it is missing.
  virtual std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) = 0;

  // Removes a file. Returns false when it could not be removed.
  virtual bool remove(const std::string& path) = 0;

  // What path names, without following it into a FIFO or device.
  virtual FileKind kind(const std::string& path) = 0;

  // Moves the file from over the file to in one step: at every moment to
  // names either the old file or the new one. When to exists, the new file
  // first takes its owner and mode (as far as this process may set them);
  // when to is a symbolic link, the file it points at is replaced and the
  // link stays. The folder is flushed afterwards, so the move survives a
  // power loss. Returns false, with to unchanged, when the move failed.
  virtual bool replace(const std::string& from, const std::string& to) = 0;

  // Flushes the folder that holds path, so that a file created in it or
  // removed from it stays so across a power loss.
  virtual bool sync_folder(const std::string& path) = 0;

  // Takes the exclusive lock of the lock file at path, creating the file
  // (empty) when it is missing, and waits at most wait for another holder
  // to let go; a wait of 0 tries once. Two locks of one path exclude each
  // other even inside one process. Returns null with why set on failure.
  virtual std::unique_ptr<FileLock> lock(const std::string& path, std::chrono::milliseconds wait,
                                         LockFailure* why) = 0;
};

// The environment in use: the real operating system unless a test has
// installed another one with ScopedEnv.
Env& env();

// The real operating system of this build (POSIX or Windows).
Env& system_env();

// Installs an Env for the lifetime of this object.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env& replacement);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

// Maps a DOS path onto this machine: backslashes become slashes, and each
// part of the path that does not exist under its exact name is replaced by
// an existing name that differs only in letter case. With keep_last, the last
// part stays exactly as given (for creating a file). Parts that match nothing
// are kept as given. On Windows, whose file system itself finds names in any
// letter case and takes either separator, slashes become backslashes and
// nothing else changes.
std::string resolve_dos_path(const std::string& path, bool keep_last = false);

}  // namespace talm
