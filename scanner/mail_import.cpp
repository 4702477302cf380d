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
// Bytes of a copied text appended per copy, so that their disk writes can
// start as the copy goes on.
constexpr long long kCopyStep = 1 << 20;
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

namespace {

// The frame of every append: the text replaces the end marks from the
// append offset on. write_text writes it from the offset it is given and
// returns where it ends, or -1 when a write failed. A failed append puts
// the file back as it was, as far as the file allows, so that the next
// run's append starts where this one did.
bool append_at_offset(File& file, const std::function<long long(long long offset)>& write_text) {
  long long size = file.size();
  long long offset = append_offset(file);
  if (size < 0 || offset < 0) return false;
  std::string marks(static_cast<size_t>(size - offset), kCtrlZ);
  const long long end = write_text(offset);
  bool ok = end >= 0;
  if (ok && end < size) ok = file.truncate(end);
  if (!ok) {
    file.truncate(offset);
    if (!marks.empty()) file.write_at(offset, marks);
  }
  return ok;
}

}  // namespace

bool append_mail(File& file, const TextPieces& pieces, TextLineEnds ends) {
  std::string piece(kPieceSize, '\0');
  long long got = pieces(piece);
  if (got <= 0) return got == 0;
  return append_at_offset(file, [&](long long offset) -> long long {
    std::string converted;
    long long end = offset;
    WritebackPacer writeback(file, offset);
    while (got > 0) {
      std::string_view bytes(piece.data(), static_cast<size_t>(got));
      if (ends == TextLineEnds::kLf) {
        converted.clear();
        append_dos_line_ends(bytes, converted);
        bytes = converted;
      }
      if (!file.write_at(end, bytes)) return -1;
      end += static_cast<long long>(bytes.size());
      writeback.wrote_up_to(end);
      got = pieces(piece);
    }
    return got < 0 ? -1 : end;
  });
}

bool append_mail_copy(File& file, File& source, long long pos, long long length) {
  if (length <= 0) return length == 0;
  return append_at_offset(file, [&](long long offset) -> long long {
    WritebackPacer writeback(file, offset);
    for (long long done = 0; done < length;) {
      const long long step = std::min(length - done, kCopyStep);
      if (source.copy_to(pos + done, step, file, offset + done) != step) return -1;
      done += step;
      writeback.wrote_up_to(offset + done);
    }
    return offset + length;
  });
}

}  // namespace talm
