// The host's mail import file, to which the scanner appends its report
// messages: the Ctrl-Z end mark rule, CR LF line ends, and a write that
// either lands whole or leaves the file as it was.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace talm {

// Opens the mail import file for reading and writing, creating it when it
// is missing. Null, with why set when given, when it cannot be opened; a
// folder, FIFO or device cannot.
std::unique_ptr<File> open_mail_import(const std::string& path, OpenFailure* why = nullptr);

// Where appended text begins: at the first byte of a run of Ctrl-Z (0x1A)
// bytes that ends the file, counting only the last 128 bytes; else at the
// end. -1 when the file cannot be read.
long long append_offset(File& file);

// Appends text, whose "\n" line ends are written as CR LF, at the append
// offset; the text replaces the Ctrl-Z end marks, and none stays after it.
// Empty text leaves the file untouched. When a write fails, the file is cut
// back and the end marks that were overwritten are put back (as far as the
// file allows), and the result is false.
bool append_mail(File& file, std::string_view text);

// The text to append, given piece by piece: each call fills the start of
// the buffer with the text's next bytes and returns how many, 0 at the end
// of the text or -1 when it cannot be read.
using TextPieces = std::function<long long(std::span<char> buffer)>;

// How the text given to an append ends its lines: with "\n", written as
// CR LF, or already with CR LF, as it is to be appended.
enum class TextLineEnds { kLf, kCrLf };

// The same append, of a text of any size read in pieces; a text that
// cannot be read ends the append like a failed write.
bool append_mail(File& file, const TextPieces& pieces, TextLineEnds ends = TextLineEnds::kLf);

// The same append, of length bytes copied as they are (CR LF line ends)
// from source at pos; a source shorter than that ends the append like a
// failed write.
bool append_mail_copy(File& file, File& source, long long pos, long long length);

}  // namespace talm
