// The environment in use: the system's own Env of this build, or the one a
// test has installed with ScopedEnv.
#include "platform/env.h"

#include <algorithm>
#include <vector>

namespace talm {
namespace {

Env* g_env = nullptr;
// Bytes a copy passes through the program at a time.
constexpr long long kCopyPiece = 64 * 1024;

}  // namespace

Env& env() { return g_env ? *g_env : system_env(); }

long long File::copy_to(long long pos, long long length, File& target, long long target_pos) {
  if (pos < 0 || length < 0 || target_pos < 0) return -1;
  std::vector<char> buffer(static_cast<size_t>(std::min<long long>(length, kCopyPiece)));
  long long done = 0;
  while (done < length) {
    const auto want = static_cast<size_t>(std::min<long long>(length - done, kCopyPiece));
    const long long got = read_at(pos + done, std::span<char>(buffer.data(), want));
    if (got < 0) return -1;
    if (got == 0) break;
    if (!target.write_at(target_pos + done,
                         std::span<const char>(buffer.data(), static_cast<size_t>(got)))) {
      return -1;
    }
    done += got;
  }
  return done;
}

ScopedEnv::ScopedEnv(Env& replacement) : previous_(g_env) { g_env = &replacement; }
ScopedEnv::~ScopedEnv() { g_env = previous_; }

}  // namespace talm
