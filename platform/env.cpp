// The environment in use: the system's own Env of this build, or the one a
// test has installed with ScopedEnv.
#include "platform/env.h"

namespace talm {
namespace {

Env* g_env = nullptr;

}  // namespace

Env& env() { return g_env ? *g_env : system_env(); }

ScopedEnv::ScopedEnv(Env& replacement) : previous_(g_env) { g_env = &replacement; }
ScopedEnv::~ScopedEnv() { g_env = previous_; }

}  // namespace talm
