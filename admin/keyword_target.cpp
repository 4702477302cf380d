// Names beside the keyword file, its lock, and whole-file reads and writes
// through the platform layer.
#include "admin/keyword_target.h"

#include <algorithm>
#include <cctype>

#include "kwfile/schema.h"

namespace talm::admin {

namespace {
// Works out the names around a keyword file and moves whole files through the platform layer.
// keyword_target splits the argument into path, folder and stem; lock_target then uses the folder
// to find the lock. The read and write functions take plain paths and do not take the lock
// themselves.
constexpr const char* kDefaultFile = kKeywordFileOnDisk;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

bool KeywordTarget::is_standard() const {
  // The extra 1 skips the separator: folder "data" leaves the name starting at offset 5.
  const std::string name = folder.empty() ? path : path.substr(folder.size() + 1);
  return lower(name) == lower(kDefaultFile);
}

KeywordTarget keyword_target(const std::string& file_argument) {
  KeywordTarget t;
  t.path = file_argument.empty() ? kDefaultFile : file_argument;
  const size_t slash = t.path.find_last_of("/\\");
  if (slash != std::string::npos) t.folder = t.path.substr(0, slash);
  if (t.path.find('.') == std::string::npos) t.path += ".fil";
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // The search starts at the file name so that a dot in a folder is not taken for the extension.
  // The first dot counts: "x.y/data.old.fil" has the stem "x.y/data".
  const size_t dot = t.path.find('.', name_start);
  t.stem = dot == std::string::npos ? t.path : t.path.substr(0, dot);
  return t;
}

bool lock_target(const KeywordTarget& target, LockGuard& guard, std::chrono::milliseconds wait,
                 std::string* error) {
  const KwResult r = lock_keyword_file(guard, wait, target.folder);
  if (r == KwResult::kOk) return true;
  *error =
      std::string("cannot take the keyword file's lock ") + kKeywordLockName + ": " + describe(r);
  return false;
}

std::optional<std::string> read_whole_file(const std::string& path, std::string* error) {
  OpenFailure why = OpenFailure::kNone;
  std::unique_ptr<File> file = env().open(path, Access::kRead, &why);
  if (!file) {
    *error = why == OpenFailure::kNotFound ? "there is no file " + path : "cannot open " + path;
    return std::nullopt;
  }
  const long long size = file->size();
  // A negative size would become a huge length when cast, so it is raised to 0 here and reported
  // by the next test, which also refuses a short read.
  std::string bytes(static_cast<size_t>(std::max(size, 0LL)), '\0');
  if (size < 0 || file->read_at(0, bytes) != size) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  file->close();
  return bytes;
}

bool write_new_file(const std::string& path, const std::string& bytes, std::string* error) {
  Env& os = env();
  if (os.kind(path) != FileKind::kMissing) os.remove(path);
  std::unique_ptr<File> file = os.create(path, nullptr);
  bool ok = file && file->write_at(0, bytes) && file->sync();
  // The file is closed even when writing or syncing failed, so that it is no longer open when the
  // partial file is removed.
  if (file && !file->close()) ok = false;
  if (!ok) {
    *error = "cannot write " + path;
    os.remove(path);
  }
  return ok;
}

}  // namespace talm::admin
