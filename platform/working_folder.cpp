// Changing the working folder on POSIX systems and on Windows.
#include "platform/working_folder.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "platform/env.h"

namespace talm {

bool change_working_folder(const std::string& path) {
  const std::string resolved = resolve_dos_path(path);
#ifdef _WIN32
  return ::_chdir(resolved.c_str()) == 0;
#else
  return ::chdir(resolved.c_str()) == 0;
#endif
}

}  // namespace talm
