// The keyword file's open, its creation under another name and move into
// place, and its close.
#include "kwfile/keyword_file.h"

#include <span>

#include "kwfile/schema.h"
#include "platform/env.h"
#include "recfile/recfile.h"

namespace talm {

namespace {

// Builds the empty keyword file under the build name and moves it over path.
// rf_create makes the file durable before the move publishes it, so after a
// power loss the name holds the whole new file or what was there before.
// The lock is held, so no other program builds at the same time; a build
// file left by a killed run is thrown away first.
bool build_keyword_file(const std::string& folder, const std::string& path) {
  const std::string build = path_in(folder, kKeywordFileBuildName);
  Env& os = env();
  if (os.kind(build) != FileKind::kMissing) os.remove(build);
  if (rf_create(build.c_str(), kKeywordFileChains, kKeywordIndexCount,
                std::span<const int16_t>(kKeywordIndexDefinition)) != 1) {
    return false;  // rf_create leaves no file behind
  }
  if (!os.replace(build, path)) {
    os.remove(build);
    return false;
  }
  return true;
}

// Whether the record file library's failure to open path means that there
// is nothing to open: no file at all, or one of 0 bytes.
bool holds_nothing(const std::string& path, int error) {
  if (error == RF_EMPTY_FILE) return true;
  return error == RF_OPEN_FAILED && env().kind(path) == FileKind::kMissing;
}

}  // namespace

KwResult open_keyword_file(KeywordFile& file, KeywordOpen how, std::chrono::milliseconds lock_wait,
                           const std::string& folder) {
  file.handle = 0;
  KwResult locked = lock_keyword_file(file.lock, lock_wait, folder);
  if (locked != KwResult::kOk) return locked;

  const std::string name = path_in(folder, kKeywordFileName);
  const std::string path = path_in(folder, kKeywordFileOnDisk);
  const int writable = how == KeywordOpen::kRead ? 0 : 1;
  int handle = rf_open(name.c_str(), writable, 0);
  if (handle > 0) {
    file.handle = handle;
    return KwResult::kOk;
  }

  KwResult result = KwResult::kCannotOpen;
  if (holds_nothing(path, rf_errno)) {
    if (how != KeywordOpen::kCreate) {
      result = KwResult::kMissing;
    } else if (!build_keyword_file(folder, path)) {
      result = KwResult::kCannotCreate;
    } else {
      handle = rf_open(name.c_str(), writable, 0);
      if (handle > 0) {
        file.handle = handle;
        return KwResult::kOk;
      }
    }
  }
  // rf_errno keeps the library's reason; letting the lock go does not touch it.
  file.lock.release();
  return result;
}

KwResult close_keyword_file(KeywordFile& file) {
  KwResult result = KwResult::kOk;
  if (file.handle > 0 && rf_close(file.handle) != 1) result = KwResult::kWriteError;
  file.handle = 0;
  file.lock.release();
  return result;
}

}  // namespace talm
