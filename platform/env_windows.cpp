// The real operating system behind Env on Windows: file handles with
// positioned ReadFile and WriteFile, LockFileEx for the exclusive lock, the
// refusal of device names, and the DOS path rules, which the Windows file
// system keeps itself. Paths are byte strings in the process's ANSI code
// page, the one the command line arrives in, and go to the system's "A"
// functions unchanged.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "platform/env.h"
#include "platform/lock_wait.h"

namespace talm {
namespace {

// A lock is taken on one byte far beyond the end of any file, not on the
// file's own bytes: Windows refuses reads and writes of a locked range
// through every other handle, and the lock only keeps other holders of the
// lock out, as flock does on POSIX, not readers such as a backup.
constexpr long long kLockByte = 1LL << 62;

// The console of the DOS programs wrote CR LF: standard output stays in text
// mode, which turns each "\n" that a program prints into CR LF, whatever the
// C run-time's default mode is.
const bool g_text_stdout = [] {
  _setmode(_fileno(stdout), _O_TEXT);
  return true;
}();

// The removal that takes the name away at once, as unlink does (Windows 10
// and later): its class of SetFileInformationByHandle and its flags "delete"
// and "POSIX semantics", which the system headers show only to programs
// written for those versions alone.
const auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDeleteAtOnce = 0x1 | 0x2;

OpenFailure failure_from_error(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return OpenFailure::kNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return OpenFailure::kNoHandles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return OpenFailure::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return OpenFailure::kExists;
    default:
      return OpenFailure::kOther;
  }
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether path names a device rather than a file: a name in the device
// namespace (\\.\), or a last part whose name before the extension is CON,
// PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, which Windows takes for the
// device in every folder and with any extension. They are the Windows
// counterpart of a FIFO and are refused before they are opened, since
// opening a serial port or a printer may wait or have effects.
bool is_device_name(const std::string& path) {
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == '.' &&
      is_separator(path[3])) {
    return true;
  }
  size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1]) && path[start - 1] != ':') --start;
  std::string base;
  for (size_t i = start; i < path.size() && path[i] != '.' && path[i] != ':'; ++i) {
    base.push_back(upper(path[i]));
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

bool is_folder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether an open handle is a file on a disk, not a folder, device or pipe.
bool is_regular(HANDLE h) {
  if (::GetFileType(h) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The same file may be open any number of times, also by other programs, and
// it may be renamed or removed while open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition) {
  return ::CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

OVERLAPPED at_position(long long pos) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<unsigned long long>(pos) & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(pos) >> 32);
  return ov;
}

bool try_lock(HANDLE h, DWORD flags) {
  OVERLAPPED ov = at_position(kLockByte);
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &ov) != 0;
}

void unlock(HANDLE h) {
  OVERLAPPED ov = at_position(kLockByte);
  ::UnlockFileEx(h, 0, 1, 0, &ov);
}

// Files this process holds the lock of, by volume and file index: the number
// of its open files that share the lock, and a handle of its own that
// carries it. Windows locks belong to a handle, so a second open of a locked
// file in the same process would wait for itself; instead it shares the
// lock, and the lock goes when the last of them is closed.
using FileId = std::tuple<DWORD, DWORD, DWORD>;
struct HeldLock {
  int holders = 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
};
std::map<FileId, HeldLock>& held_locks() {
  // Never destroyed: files still open when the program ends are closed by
  // other static destructors, which must still find this table.
  static auto& locks = *new std::map<FileId, HeldLock>;
  return locks;
}

class WindowsFile : public File {
 public:
  WindowsFile(HANDLE h, bool writable) : handle_(h), writable_(writable) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) close();
  }

  long long read_at(long long pos, std::span<char> out) override {
    if (pos < 0) return -1;
    size_t done = 0;
    while (done < out.size()) {
      const DWORD ask = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
      OVERLAPPED ov = at_position(pos + static_cast<long long>(done));
      DWORD got = 0;
      if (!::ReadFile(handle_, out.data() + done, ask, &got, &ov)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<long long>(done);
  }

  bool write_at(long long pos, std::span<const char> data) override {
    if (pos < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
      const DWORD ask = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
      OVERLAPPED ov = at_position(pos + static_cast<long long>(done));
      DWORD put = 0;
      if (!::WriteFile(handle_, data.data() + done, ask, &put, &ov) || put == 0) return false;
      done += put;
    }
    return true;
  }

  long long size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) return -1;
    return size.QuadPart;
  }

  bool truncate(long long size) override {
    if (size < 0) return false;
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = size;
    return ::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &info, sizeof info) != 0;
  }

  bool sync() override {
    if (writable_) return ::FlushFileBuffers(handle_) != 0;
    // Windows flushes only through a handle that may write: a file opened
    // for reading is flushed through a second handle of it.
    HANDLE w = ::ReOpenFile(handle_, GENERIC_WRITE, kShareAll, 0);
    if (w == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::FlushFileBuffers(w) != 0;
    ::CloseHandle(w);
    return ok;
  }

  bool lock_exclusive() override {
    if (locked_) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_, &info)) return false;
    lock_id_ = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    HeldLock& held = held_locks()[lock_id_];
    if (held.holders == 0) {
      // The lock rides on a handle of its own, so it outlives this file's
      // handle while other files of this process share it. Without
      // LOCKFILE_FAIL_IMMEDIATELY the call waits for another holder.
      HANDLE process = ::GetCurrentProcess();
      const bool ok = ::DuplicateHandle(process, handle_, process, &held.handle, 0, FALSE,
                                        DUPLICATE_SAME_ACCESS) &&
                      try_lock(held.handle, 0);
      if (!ok) {
        if (held.handle != INVALID_HANDLE_VALUE) ::CloseHandle(held.handle);
        held_locks().erase(lock_id_);
        return false;
      }
    }
    ++held.holders;
    locked_ = true;
    return true;
  }

  bool close() override {
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    const bool ok = h == INVALID_HANDLE_VALUE || ::CloseHandle(h) != 0;
    if (locked_) {
      locked_ = false;
      auto it = held_locks().find(lock_id_);
      if (it != held_locks().end() && --it->second.holders == 0) {
        unlock(it->second.handle);
        ::CloseHandle(it->second.handle);
        held_locks().erase(it);
      }
    }
    return ok;
  }

 private:
  HANDLE handle_;
  bool writable_;
  bool locked_ = false;
  FileId lock_id_{};
};

// Opens path and keeps the handle only when it names a regular file.
std::unique_ptr<File> open_file(const std::string& path, DWORD access, DWORD disposition,
                                OpenFailure* why) {
  if (is_device_name(path)) {
    if (why) *why = OpenFailure::kNotRegular;
    return nullptr;
  }
  HANDLE h = open_handle(path, access, disposition);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (why) {
      // Windows answers the open of a folder with "access denied".
      *why = err == ERROR_ACCESS_DENIED && is_folder(path) ? OpenFailure::kNotRegular
                                                           : failure_from_error(err);
      if (disposition == CREATE_NEW && *why == OpenFailure::kNotRegular)
        *why = OpenFailure::kExists;
    }
    return nullptr;
  }
  if (!is_regular(h)) {
    ::CloseHandle(h);
    if (why) *why = OpenFailure::kNotRegular;
    return nullptr;
  }
  if (why) *why = OpenFailure::kNone;
  return std::make_unique<WindowsFile>(h, (access & GENERIC_WRITE) != 0);
}

// The folder that holds path, as a path of its own.
std::string folder_of(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1])) --end;
  if (end == 0) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
  std::string folder = path.substr(0, end);
  // A root ("\", "C:\") keeps its separator; any other folder drops it.
  if (end > 1 && !(end == 3 && path[1] == ':')) folder.pop_back();
  return folder;
}

// The path of the file that path names after every symbolic link on the
// way, or empty when it cannot be found.
std::string final_path(const std::string& path) {
  HANDLE h = ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::vector<char> buffer(MAX_PATH + 1);
  DWORD n = ::GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = ::GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  ::CloseHandle(h);
  if (n == 0 || n >= buffer.size()) return {};
  return std::string(buffer.data(), n);
}

// Gives the file from the attributes and the access list of the file to, so
// that a replaced file keeps them. An access list that cannot be read is left
// as the new file has it (it inherited the folder's, as the old file did).
bool take_attributes_and_acl(const std::string& from, const std::string& to, DWORD attributes) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  DWORD need = 0;
  ::GetFileSecurityA(to.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  if (need > 0) {
    std::vector<char> descriptor(need);
    if (::GetFileSecurityA(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), need, &need) &&
        !::SetFileSecurityA(from.c_str(), DACL_SECURITY_INFORMATION, descriptor.data())) {
      return false;
    }
  }
  const DWORD kept = attributes & kKept;
  return ::SetFileAttributesA(from.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) != 0;
}

class WindowsEnv : public Env {
 public:
  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    const DWORD mode = access == Access::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return open_file(resolve_dos_path(path), mode, OPEN_EXISTING, why);
  }

  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override {
    // The file system itself refuses a name that is there in another case.
    return open_file(resolve_dos_path(path, /*keep_last=*/true), GENERIC_READ | GENERIC_WRITE,
                     CREATE_NEW, why);
  }

  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override {
    return open_file(resolve_dos_path(path), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, why);
  }

  bool remove(const std::string& path) override {
    const std::string p = resolve_dos_path(path);
    if (is_device_name(p)) return false;
    // A symbolic link goes itself, not the file it points at; a folder
    // does not open here and is not removed.
    HANDLE h = ::CreateFileA(p.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The name goes at once, also while the file is still open elsewhere,
    // as on POSIX; a system without that removes it when the last handle
    // is closed.
    DWORD at_once = kDeleteAtOnce;
    FILE_DISPOSITION_INFO at_close{TRUE};
    const bool ok =
        ::SetFileInformationByHandle(h, kDispositionInfoEx, &at_once, sizeof at_once) ||
        ::SetFileInformationByHandle(h, FileDispositionInfo, &at_close, sizeof at_close);
    ::CloseHandle(h);
    return ok;
  }

  FileKind kind(const std::string& path) override {
    const std::string p = resolve_dos_path(path);
    if (is_device_name(p)) return FileKind::kOther;
    // An open without access reads no data and waits for nothing; it
    // follows symbolic links, as stat does.
    HANDLE h = ::CreateFileA(p.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileKind::kMissing;
    FileKind kind = FileKind::kOther;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info)) {
      kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                     : FileKind::kRegular;
    }
    ::CloseHandle(h);
    return kind;
  }

  bool replace(const std::string& from, const std::string& to) override {
    const std::string source = resolve_dos_path(from);
    std::string target = resolve_dos_path(to);
    if (is_device_name(source) || is_device_name(target) || !exists(source)) return false;
    DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // A symbolic link keeps pointing where it did: its target is replaced.
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        target = final_path(target);
        if (target.empty()) return false;
        attributes = ::GetFileAttributesA(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
      }
      if (!take_attributes_and_acl(source, target, attributes)) return false;
    }
    // Write-through: the move is on the disk when the call returns.
    return ::MoveFileExA(source.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool sync_folder(const std::string& path) override {
    const std::string folder = folder_of(resolve_dos_path(path));
    HANDLE h = ::CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::FlushFileBuffers(h) != 0;
    ::CloseHandle(h);
    return ok;
  }

  std::unique_ptr<FileLock> lock(const std::string& path, std::chrono::milliseconds wait,
                                 LockFailure* why) override;
};

// A lock file's handle, holding its lock until it is closed.
class WindowsLock : public FileLock {
 public:
  WindowsLock() = default;
  ~WindowsLock() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    // Windows lets go of a closed handle's locks only some time later: the
    // lock goes first, so that a waiting holder gets it at once.
    unlock(handle_);
    ::CloseHandle(handle_);
  }
  void adopt(HANDLE h) { handle_ = h; }
  WindowsLock(const WindowsLock&) = delete;
  WindowsLock& operator=(const WindowsLock&) = delete;

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::unique_ptr<FileLock> WindowsEnv::lock(const std::string& path, std::chrono::milliseconds wait,
                                           LockFailure* why) {
  const std::string resolved = resolve_dos_path(path);
  // The lock object is made before the lock is taken, so that running out
  // of memory can never leave this process holding a lock it cannot let go.
  auto held = std::make_unique<WindowsLock>();
  HANDLE h = is_device_name(resolved)
                 ? INVALID_HANDLE_VALUE
                 : open_handle(resolved, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE || !is_regular(h)) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (why) *why = LockFailure::kOther;
    return nullptr;
  }
  held->adopt(h);
  const LockFailure failure = wait_for_lock(wait, [h] {
    if (try_lock(h, LOCKFILE_FAIL_IMMEDIATELY)) return LockTry::kTaken;
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockTry::kBusy : LockTry::kFailed;
  });
  if (why) *why = failure;
  if (failure != LockFailure::kNone) return nullptr;
  return held;
}

}  // namespace

// The Windows file system already finds a name in any letter case and takes
// slashes and backslashes alike, so every part of the path exists under its
// exact name as far as it is concerned: the path only gets the system's own
// separator, the backslash, and keep_last changes nothing.
std::string resolve_dos_path(const std::string& path, bool /*keep_last*/) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

Env& system_env() {
  static WindowsEnv env;
  return env;
}

}  // namespace talm
