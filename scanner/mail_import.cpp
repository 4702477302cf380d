// Appending report messages to the mail import file.
#include "scanner/mail_import.h"

#include <algorithm>

#include "platform/text.h"

namespace talm {

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr long long kEndMarkWindow = 128;
}  // namespace

std::unique_ptr<File> open_mail_import(const std::string& path) {
  if (path.empty()) return nullptr;
  return env().open_or_create(path, nullptr);
}

long long append_offset(File& file) {
  long long size = file.size();
  if (size < 0) return -1;
  long long window = std::min(size, kEndMarkWindow);
  std::string tail(static_cast<size_t>(window), '\0');
  if (window > 0 && file.read_at(size - window, tail) != window) return -1;
  long long offset = size;
  while (offset > size - window &&
         tail[static_cast<size_t>(offset - (size - window) - 1)] == kCtrlZ) {
    --offset;
  }
  return offset;
}

bool append_mail(File& file, std::string_view text) {
  if (text.empty()) return true;
  long long size = file.size();
  long long offset = append_offset(file);
  if (size < 0 || offset < 0) return false;
  std::string marks(static_cast<size_t>(size - offset), kCtrlZ);

  std::string bytes = dos_line_ends(text);
  long long end = offset + static_cast<long long>(bytes.size());
  bool ok = file.write_at(offset, bytes);
  if (ok && end < size) ok = file.truncate(end);
  if (!ok) {
    // Best effort: the file as it was, so that the next run's append starts
    // where this one did.
    file.truncate(offset);
    if (!marks.empty()) file.write_at(offset, marks);
  }
  return ok;
}

}  // namespace talm
