// Appending report messages to the mail import file.
#include "scanner/mail_import.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/writeback.h"

namespace talm {

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr long long kEndMarkWindow = 128;
// Bytes of text appended per write.
constexpr size_t kPieceSize = 64 * 1024;
}  // namespace

std::unique_ptr<File> open_mail_import(const std::string& path, OpenFailure* why) {
  if (path.empty()) {
    if (why) *why = OpenFailure::kNotFound;
    return nullptr;
  }
  return env().open_or_create(path, why);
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
  return append_mail(file, [&text](std::span<char> buffer) {
    size_t n = std::min(buffer.size(), text.size());
    std::copy_n(text.begin(), n, buffer.begin());
    text.remove_prefix(n);
    return static_cast<long long>(n);
  });
}

bool append_mail(File& file, const TextPieces& pieces, TextLineEnds ends) {
  std::string piece(kPieceSize, '\0');
  std::string converted;
  long long got = pieces(piece);
  if (got <= 0) return got == 0;
  long long size = file.size();
  long long offset = append_offset(file);
  if (size < 0 || offset < 0) return false;
  std::string marks(static_cast<size_t>(size - offset), kCtrlZ);

  long long end = offset;
  WritebackPacer writeback(file, offset);
  bool ok = true;
  while (ok && got > 0) {
    std::string_view bytes(piece.data(), static_cast<size_t>(got));
    if (ends == TextLineEnds::kLf) {
      converted.clear();
      append_dos_line_ends(bytes, converted);
      bytes = converted;
    }
    ok = file.write_at(end, bytes);
    end += static_cast<long long>(bytes.size());
    writeback.wrote_up_to(end);
    if (ok) got = pieces(piece);
    if (got < 0) ok = false;
  }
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
