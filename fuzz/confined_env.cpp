// ConfinedEnv: the mapping of paths into the harness's folder and the
// refusal of every path that could lead out of it.
#include "fuzz/confined_env.h"

#include <utility>

namespace talm::fuzz {

std::optional<std::string> confine_path(const std::string& root, const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  // A NUL would end the path early for the system, which could then see
  // another path than the one checked here.
  if (p.empty() || p[0] == '/' || p.find('\0') != std::string::npos) return std::nullopt;
  // A drive ("C:") or a device stream ("NUL:") is refused on every platform.
  if (p.find(':') != std::string::npos) return std::nullopt;
  size_t start = 0;
  for (;;) {
    const size_t slash = p.find('/', start);
    const size_t end = slash == std::string::npos ? p.size() : slash;
    if (p.compare(start, end - start, "..") == 0) return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return root + "/" + p;
}

std::optional<std::string> ConfinedEnv::inside(const std::string& path) {
  std::optional<std::string> p = confine_path(root_, path);
  if (!p) ++refused_;
  return p;
}

namespace {

// The file that open gives for the confined path, or a refusal when the path
// could lead out of the folder.
template <typename Open>
std::unique_ptr<File> open_inside(const std::optional<std::string>& confined, OpenFailure* why,
                                  Open open) {
  if (confined) return open(*confined);
  if (why) *why = OpenFailure::kAccessDenied;
  return nullptr;
}

}  // namespace

std::unique_ptr<File> ConfinedEnv::open(const std::string& path, Access access, OpenFailure* why) {
  return open_inside(inside(path), why,
                     [&](const std::string& p) { return base().open(p, access, why); });
}

std::unique_ptr<File> ConfinedEnv::create(const std::string& path, OpenFailure* why) {
  return open_inside(inside(path), why,
                     [&](const std::string& p) { return base().create(p, why); });
}

std::unique_ptr<File> ConfinedEnv::open_or_create(const std::string& path, OpenFailure* why) {
  return open_inside(inside(path), why,
                     [&](const std::string& p) { return base().open_or_create(p, why); });
}

bool ConfinedEnv::remove(const std::string& path) {
  const std::optional<std::string> p = inside(path);
  return p && base().remove(*p);
}

FileKind ConfinedEnv::kind(const std::string& path) {
  const std::optional<std::string> p = inside(path);
  return p ? base().kind(*p) : FileKind::kMissing;
}

bool ConfinedEnv::replace(const std::string& from, const std::string& to) {
  const std::optional<std::string> f = inside(from);
  const std::optional<std::string> t = inside(to);
  return f && t && base().replace(*f, *t);
}

bool ConfinedEnv::sync_folder(const std::string& path) {
  const std::optional<std::string> p = inside(path);
  return p && base().sync_folder(*p);
}

std::unique_ptr<FileLock> ConfinedEnv::lock(const std::string& path, std::chrono::milliseconds wait,
                                            LockFailure* why) {
  const std::optional<std::string> p = inside(path);
  if (!p) {
    if (why) *why = LockFailure::kOther;
    return nullptr;
  }
  return base().lock(*p, wait, why);
}

}  // namespace talm::fuzz
