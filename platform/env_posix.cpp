// The real operating system behind Env: POSIX file descriptors, pread and
// pwrite, flock for the exclusive lock, and the DOS path mapping.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/lock_wait.h"

namespace talm {
namespace {

OpenFailure failure_from_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return OpenFailure::kNotFound;
    case EMFILE:
    case ENFILE:
      return OpenFailure::kNoHandles;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenFailure::kAccessDenied;
    case EEXIST:
      return OpenFailure::kExists;
    case EISDIR:
      return OpenFailure::kNotRegular;
    default:
      return OpenFailure::kOther;
  }
}

// Files this process holds the lock of, by device and inode: the number of
// its open files that share the lock, and a descriptor of its own that
// carries it. A second open of a locked file in the same process shares the
// lock instead of waiting for itself, and the lock goes when the last of
// them is closed.
struct HeldLock {
  int holders = 0;
  int fd = -1;
};
std::map<std::pair<dev_t, ino_t>, HeldLock>& held_locks() {
  // Never destroyed: files still open when the program ends are closed by
  // other static destructors, which must still find this table.
  static auto& locks = *new std::map<std::pair<dev_t, ino_t>, HeldLock>;
  static pid_t owner = ::getpid();
  if (owner != ::getpid()) {
    // A forked child inherits the table but not the locks' ownership: it
    // lets go of the inherited descriptors and takes locks of its own.
    for (auto& entry : locks) ::close(entry.second.fd);
    locks.clear();
    owner = ::getpid();
  }
  return locks;
}

class PosixFile : public File {
 public:
  // known_end: the file's size when it was opened.
  PosixFile(int fd, long long known_end) : fd_(fd), known_end_(known_end) {}
  ~PosixFile() override {
    if (fd_ >= 0) close();
  }

  long long read_at(long long pos, std::span<char> out) override {
    if (pos < 0) return -1;
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                          static_cast<off_t>(pos + static_cast<long long>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
      // A read that stops at or past the end the file is known to have met
      // that end, and asking again would only return 0. One that stops
      // before it was cut short, and goes on.
      const long long reached = pos + static_cast<long long>(done);
      if (done < out.size() && reached >= known_end_) {
        known_end_ = reached;
        return static_cast<long long>(done);
      }
    }
    known_end_ = std::max(known_end_, pos + static_cast<long long>(done));
    return static_cast<long long>(done);
  }

  bool write_at(long long pos, std::span<const char> data) override {
    if (pos < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                           static_cast<off_t>(pos + static_cast<long long>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) return false;
      done += static_cast<size_t>(n);
      known_end_ = std::max(known_end_, pos + static_cast<long long>(done));
    }
    return true;
  }

  long long size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    known_end_ = static_cast<long long>(st.st_size);
    return known_end_;
  }

  bool truncate(long long size) override {
    if (size < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
    known_end_ = size;
    return true;
  }

  bool sync() override {
    for (;;) {
      if (::fsync(fd_) == 0) return true;
      if (errno != EINTR) return false;
    }
  }

  long long copy_to(long long pos, long long length, File& target, long long target_pos) override {
#ifdef __linux__
    auto* to = dynamic_cast<PosixFile*>(&target);
    if (to == nullptr || pos < 0 || length < 0 || target_pos < 0) {
      return File::copy_to(pos, length, target, target_pos);
    }
    long long done = 0;
    while (done < length) {
      loff_t from = pos + done, at = target_pos + done;
      const ssize_t n =
          ::copy_file_range(fd_, &from, to->fd_, &at, static_cast<size_t>(length - done), 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        // A system or file system that cannot copy between these files
        // copies through the program.
        if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) {
          const long long rest =
              File::copy_to(pos + done, length - done, target, target_pos + done);
          return rest < 0 ? -1 : done + rest;
        }
        return -1;
      }
      if (n == 0) break;
      done += n;
      to->known_end_ = std::max(to->known_end_, target_pos + done);
    }
    known_end_ = std::max(known_end_, pos + done);
    return done;
#else
    return File::copy_to(pos, length, target, target_pos);
#endif
  }

  void start_writeback(long long pos, long long length) override {
#ifdef __linux__
    if (pos >= 0 && length > 0) {
      // Best effort: a failure only leaves the work to sync().
      (void)::sync_file_range(fd_, static_cast<off_t>(pos), static_cast<off_t>(length),
                              SYNC_FILE_RANGE_WRITE);
    }
#else
    (void)pos;
    (void)length;
#endif
  }

  bool lock_exclusive() override {
    if (locked_) return true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    lock_id_ = {st.st_dev, st.st_ino};
    HeldLock& held = held_locks()[lock_id_];
    if (held.holders == 0) {
      held.fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
      bool ok = held.fd >= 0;
      while (ok && ::flock(held.fd, LOCK_EX) != 0) {
        if (errno != EINTR) ok = false;
      }
      if (!ok) {
        if (held.fd >= 0) ::close(held.fd);
        held_locks().erase(lock_id_);
        return false;
      }
    }
    ++held.holders;
    locked_ = true;
    return true;
  }

  bool close() override {
    int fd = fd_;
    fd_ = -1;
    const bool ok = fd < 0 || ::close(fd) == 0;
    if (locked_) {
      locked_ = false;
      auto it = held_locks().find(lock_id_);
      if (it != held_locks().end() && --it->second.holders == 0) {
        ::close(it->second.fd);
        held_locks().erase(it);
      }
    }
    return ok;
  }

 private:
  int fd_;
  // Where the file is known to end: its size at open, moved by this
  // program's writes, cuts and reads.
  long long known_end_;
  bool locked_ = false;
  std::pair<dev_t, ino_t> lock_id_{};
};

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Finds an entry of dir whose name equals name apart from letter case.
bool find_case_insensitive(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool ok = false;
  while (struct dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

// Opens without blocking (a FIFO with no writer would wait for ever) and
// keeps the descriptor only when it names a regular file.
std::unique_ptr<File> open_fd(const std::string& path, int flags, OpenFailure* why) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    if (why) *why = errno == ENXIO ? OpenFailure::kNotRegular : failure_from_errno(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = OpenFailure::kNotRegular;
    return nullptr;
  }
  // Reads and writes of a regular file never block, whatever the flag says.
  // It is cleared only where the file will be written, so that a file opened
  // to be read costs no call more than it must.
  if ((flags & O_ACCMODE) != O_RDONLY) ::fcntl(fd, F_SETFL, 0);
  if (why) *why = OpenFailure::kNone;
  return std::make_unique<PosixFile>(fd, static_cast<long long>(st.st_size));
}

class PosixEnv : public Env {
 public:
  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    int flags = access == Access::kRead ? O_RDONLY : O_RDWR;
    // The common case costs one call: the file is there as named. Only a
    // name that is not found is looked up regardless of letter case.
    std::string as_named = path;
    std::replace(as_named.begin(), as_named.end(), '\\', '/');
    OpenFailure first = OpenFailure::kNone;
    std::unique_ptr<File> f = open_fd(as_named, flags, &first);
    if (f || first != OpenFailure::kNotFound) {
      if (why) *why = first;
      return f;
    }
    return open_fd(resolve_dos_path(path), flags, why);
  }

  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override {
    std::string resolved = resolve_dos_path(path, /*keep_last=*/true);
    // A name that differs only in case counts as the same file, as on DOS.
    if (resolve_dos_path(path) != resolved && exists(resolve_dos_path(path))) {
      if (why) *why = OpenFailure::kExists;
      return nullptr;
    }
    return open_fd(resolved, O_RDWR | O_CREAT | O_EXCL, why);
  }

  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override {
    std::string resolved = resolve_dos_path(path);
    if (!exists(resolved)) resolved = resolve_dos_path(path, /*keep_last=*/true);
    return open_fd(resolved, O_RDWR | O_CREAT, why);
  }

  bool remove(const std::string& path) override {
    return ::unlink(resolve_dos_path(path).c_str()) == 0;
  }

  FileKind kind(const std::string& path) override {
    struct stat st {};
    if (::stat(resolve_dos_path(path).c_str(), &st) != 0) return FileKind::kMissing;
    if (S_ISREG(st.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(st.st_mode)) return FileKind::kFolder;
    return FileKind::kOther;
  }

  bool replace(const std::string& from, const std::string& to) override {
    const std::string source = resolve_dos_path(from);
    std::string target = resolve_dos_path(to);
    // A symbolic link keeps pointing where it did: its target is replaced.
    char real[PATH_MAX];
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (::realpath(target.c_str(), real) == nullptr) return false;
      target = real;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
      // Owner first: a change of owner may clear the set-id bits of a mode.
      if (::chown(source.c_str(), old.st_uid, old.st_gid) != 0 && errno != EPERM) return false;
      if (::chmod(source.c_str(), old.st_mode & 07777) != 0) return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) return false;
    return sync_folder(target);
  }

  bool sync_folder(const std::string& path) override {
    std::string p = resolve_dos_path(path);
    const size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : p.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    while (::fsync(fd) != 0) {
      if (errno != EINTR) {
        ok = false;
        break;
      }
    }
    ::close(fd);
    return ok;
  }

  std::unique_ptr<FileLock> lock(const std::string& path, std::chrono::milliseconds wait,
                                 LockFailure* why) override;
};

// A lock file's descriptor, holding its flock until it is closed.
class PosixLock : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void adopt(int fd) { fd_ = fd; }
  PosixLock(const PosixLock&) = delete;
  PosixLock& operator=(const PosixLock&) = delete;

 private:
  int fd_;
};

std::unique_ptr<FileLock> PosixEnv::lock(const std::string& path, std::chrono::milliseconds wait,
                                         LockFailure* why) {
  std::string resolved = resolve_dos_path(path);
  if (!exists(resolved)) resolved = resolve_dos_path(path, /*keep_last=*/true);
  // The lock object is made before the lock is taken, so that running out
  // of memory can never leave this process holding a lock it cannot let go.
  auto held = std::make_unique<PosixLock>(-1);
  const int fd = ::open(resolved.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (why) *why = LockFailure::kOther;
    return nullptr;
  }
  held->adopt(fd);
  const LockFailure failure = wait_for_lock(wait, [fd] {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockTry::kTaken;
    return errno == EWOULDBLOCK || errno == EINTR ? LockTry::kBusy : LockTry::kFailed;
  });
  if (why) *why = failure;
  if (failure != LockFailure::kNone) return nullptr;
  return held;
}

}  // namespace

std::string resolve_dos_path(const std::string& path, bool keep_last) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  // The common case costs one look-up: the path exists as written.
  if (!keep_last && exists(p)) return p;

  std::string result;
  size_t start = 0;
  if (!p.empty() && p[0] == '/') {
    result.push_back('/');
    start = 1;
  }
  for (;;) {
    size_t slash = p.find('/', start);
    const bool last = slash == std::string::npos;
    if (last) slash = p.size();
    const std::string part = p.substr(start, slash - start);
    std::string found;
    if (!part.empty() && part != "." && part != ".." && !(last && keep_last) &&
        !exists(result + part) && find_case_insensitive(result, part, &found)) {
      result.append(found);
    } else {
      result.append(part);
    }
    if (last) break;
    result.push_back('/');
    start = slash + 1;
  }
  return result;
}

Env& system_env() {
  static PosixEnv env;
  return env;
}

}  // namespace talm
