// The append journal: its checksum, writing it as the report text is
// produced and sealing it durably, reading its text back, and the recovery
// of a mail import file after an append that was cut short.
#include "scanner/append_journal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/env.h"
#include "platform/text.h"

namespace talm {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kPiece = 64 * 1024;
// The journals this program writes: the text as it is appended (CR LF line
// ends), checksummed by words.
constexpr std::string_view kMagic = "TALMERON journal 3\n";
// The journals of earlier versions, still recovered, so that an append an
// earlier version left unfinished is undone: the text with "\n" line ends,
// checksummed by words, and before that byte by byte.
constexpr std::string_view kMagicLf = "TALMERON journal 2\n";
constexpr std::string_view kMagicByBytes = "TALMERON journal 1\n";
constexpr std::string_view kUnfinished = "TALMERON journal -\n";
// The fields after the magic line, each of fixed width, so that the head
// can be written again in place once the text's length and checksum are
// known.
constexpr const char* kFieldsFormat =
    "%020lld %020lld %010" PRIu32 " %010" PRIu32 " %020lld %016" PRIx64 " %020zu\n";
constexpr size_t kFieldsLength = 20 + 1 + 20 + 1 + 10 + 1 + 10 + 1 + 20 + 1 + 16 + 1 + 20 + 1;

struct Fields {
  JournalHead head;
  std::string_view magic;  // which kind of journal
  long long length = 0;    // of the text as recorded
  uint64_t checksum = 0;   // of the text, then of the head (see sealed)
  long long text_at = 0;   // where the text begins in the journal
};

constexpr uint64_t kChecksumStart = 14695981039346656037ull;
constexpr uint64_t kBytePrime = 1099511628211ull;

void add_bytes(uint64_t& sum, std::string_view bytes) {
  for (char c : bytes) {
    sum ^= static_cast<unsigned char>(c);
    sum *= kBytePrime;
  }
}

// The factors of the word checksum: odd, so that each step is one to one
// and a change of one word always changes its lane.
constexpr uint64_t kWordFactor = 0x96fb68039b8b425bull;
constexpr uint64_t kLaneFactor = 0xf450609e890f6f49ull;
constexpr uint64_t kCombineFactor = 0xca3d391c1852180full;

uint64_t word_at(const unsigned char* p) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
  return word;
}

// One word into its lane. The rotation brings the high bits, which the
// multiplications leave unmixed, down into the low ones.
uint64_t lane_step(uint64_t lane, uint64_t word) {
  lane += word * kWordFactor;
  lane = (lane << 29) | (lane >> 35);
  return lane * kLaneFactor;
}

std::string head_bytes(std::string_view magic, const JournalHead& head, long long length,
                       uint64_t checksum);

// The checksum that the journal records: the text's own, then the head as
// written with a checksum of 0 added byte by byte, so that a damaged field
// of the head is found as surely as a damaged byte of the text.
uint64_t sealed(uint64_t text_sum, std::string_view magic, const JournalHead& head,
                long long length) {
  add_bytes(text_sum, head_bytes(magic, head, length, 0));
  return text_sum;
}

std::string head_bytes(std::string_view magic, const JournalHead& head, long long length,
                       uint64_t checksum) {
  char fields[kFieldsLength + 1];
  std::snprintf(fields, sizeof(fields), kFieldsFormat, head.size, head.marks, head.old_marker,
                head.new_marker, length, checksum, head.import_path.size());
  std::string bytes(magic);
  bytes.append(fields, kFieldsLength);
  bytes += head.import_path;
  bytes += '\n';
  return bytes;
}

// Reads the head of the journal in file. False when it is unfinished or
// damaged.
bool read_fields(File& file, Fields& fields) {
  std::string start(kMagic.size() + kFieldsLength, '\0');
  if (file.read_at(0, start) != static_cast<long long>(start.size())) return false;
  const std::string_view magic = std::string_view(start).substr(0, kMagic.size());
  if (magic == kMagic) {
    fields.magic = kMagic;
  } else if (magic == kMagicLf) {
    fields.magic = kMagicLf;
  } else if (magic == kMagicByBytes) {
    fields.magic = kMagicByBytes;
  } else {
    return false;
  }
  std::string text = start.substr(kMagic.size());
  long long size = 0, marks = 0, length = 0;
  uint32_t old_marker = 0, new_marker = 0;
  uint64_t checksum = 0;
  size_t path_length = 0;
  if (std::sscanf(text.c_str(), "%lld %lld %" SCNu32 " %" SCNu32 " %lld %" SCNx64 " %zu", &size,
                  &marks, &old_marker, &new_marker, &length, &checksum, &path_length) != 7) {
    return false;
  }
  long long file_size = file.size();
  long long path_at = static_cast<long long>(start.size());
  if (size < 0 || marks < 0 || marks > size || length < 0 || file_size < path_at ||
      path_length > static_cast<size_t>(file_size - path_at)) {
    return false;
  }
  std::string path(path_length + 1, '\0');
  if (file.read_at(path_at, path) != static_cast<long long>(path.size()) || path.back() != '\n') {
    return false;
  }
  path.pop_back();
  fields.head = {path, size, marks, old_marker, new_marker};
  fields.length = length;
  fields.checksum = checksum;
  fields.text_at = path_at + static_cast<long long>(path_length) + 1;
  return file_size - fields.text_at == length;
}

// The text of the journal in file, from its start, in pieces.
TextPieces text_of(std::shared_ptr<File> file, long long at, long long end) {
  return [file, at, end](std::span<char> buffer) mutable -> long long {
    if (!file) return -1;
    long long want = std::min<long long>(static_cast<long long>(buffer.size()), end - at);
    if (want <= 0) return 0;
    long long got = file->read_at(at, buffer.first(static_cast<size_t>(want)));
    if (got <= 0) return -1;
    at += got;
    return got;
  };
}

bool checksum_holds(const std::shared_ptr<File>& file, const Fields& fields) {
  TextPieces text = text_of(file, fields.text_at, fields.text_at + fields.length);
  std::string piece(kPiece, '\0');
  const bool by_bytes = fields.magic == kMagicByBytes;
  uint64_t byte_sum = kChecksumStart;
  JournalChecksum word_sum;
  for (;;) {
    long long got = text(piece);
    if (got < 0) return false;
    if (got == 0) break;
    const std::string_view bytes(piece.data(), static_cast<size_t>(got));
    if (by_bytes) {
      add_bytes(byte_sum, bytes);
    } else {
      word_sum.add(bytes);
    }
  }
  const uint64_t sum = by_bytes ? byte_sum : word_sum.value();
  return sealed(sum, fields.magic, fields.head, fields.length) == fields.checksum;
}

// How many bytes of the import file from its append offset are the
// beginning of the recorded text as it is appended (CR LF line ends; lf
// says the text was recorded with "\n" line ends), or -1 on a read error.
long long common_beginning(File& mail, long long offset, long long mail_size, TextPieces text,
                           bool lf) {
  std::string piece(kPiece, '\0');
  std::string converted;
  long long same = 0;
  for (;;) {
    long long got = text(piece);
    if (got < 0) return -1;
    if (got == 0) return same;
    std::string_view expected(piece.data(), static_cast<size_t>(got));
    if (lf) {
      converted.clear();
      append_dos_line_ends(expected, converted);
      expected = converted;
    }
    long long room =
        std::min<long long>(static_cast<long long>(expected.size()), mail_size - (offset + same));
    if (room <= 0) return same;
    std::string found(static_cast<size_t>(room), '\0');
    if (mail.read_at(offset + same, found) != room) return -1;
    for (size_t i = 0; i < found.size(); ++i) {
      if (found[i] != expected[i]) return same + static_cast<long long>(i);
    }
    same += room;
    if (room < static_cast<long long>(expected.size())) return same;
  }
}

Recovery done(Recovery result, const std::string& path, std::string* note, std::string text) {
  if (note) *note = std::move(text);
  if (result != Recovery::kFailed && !remove_journal(path)) {
    if (note) *note += "; the journal cannot be removed";
    return Recovery::kFailed;
  }
  return result;
}

}  // namespace

JournalChecksum::JournalChecksum() {
  for (size_t i = 0; i < kLanes; ++i) lanes_[i] = kChecksumStart + i * kWordFactor;
}

void JournalChecksum::add_block(const unsigned char* block) {
  for (size_t i = 0; i < kLanes; ++i) lanes_[i] = lane_step(lanes_[i], word_at(block + 8 * i));
}

void JournalChecksum::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (pending_size_ > 0) {
    const size_t take = std::min(n, kBlock - pending_size_);
    std::copy_n(p, take, pending_.data() + pending_size_);
    pending_size_ += take;
    p += take;
    n -= take;
    if (pending_size_ < kBlock) return;
    add_block(pending_.data());
    pending_size_ = 0;
  }
  for (; n >= kBlock; p += kBlock, n -= kBlock) add_block(p);
  std::copy_n(p, n, pending_.data());
  pending_size_ = n;
}

uint64_t JournalChecksum::value() const {
  std::array<uint64_t, kLanes> lanes = lanes_;
  const size_t words = pending_size_ / 8;
  for (size_t i = 0; i < words; ++i) lanes[i] = lane_step(lanes[i], word_at(&pending_[8 * i]));
  uint64_t sum = kChecksumStart;
  for (uint64_t lane : lanes) {
    sum = (sum ^ lane) * kCombineFactor;
    sum ^= sum >> 31;
  }
  add_bytes(sum, std::string_view(reinterpret_cast<const char*>(&pending_[8 * words]),
                                  pending_size_ - 8 * words));
  return sum;
}

JournalWriter::JournalWriter(std::unique_ptr<File> file, std::string path, std::string import_path,
                             long long text_at)
    : file_(std::move(file)),
      path_(std::move(path)),
      import_path_(std::move(import_path)),
      text_at_(text_at),
      writeback_(*file_, text_at) {}

JournalWriter::~JournalWriter() {
  if (sealed_) return;
  writeback_.finish();
  if (file_) file_->close();
  remove_journal(path_);
}

std::unique_ptr<JournalWriter> JournalWriter::create(const JournalHead& start,
                                                     const std::string& path,
                                                     std::string* problem) {
  env().remove(path);
  std::unique_ptr<File> file = env().create(path, nullptr);
  if (!file) {
    if (problem) *problem = "cannot be created";
    return nullptr;
  }
  // Until the head is written last, the journal reads as unfinished.
  const std::string unfinished = head_bytes(kUnfinished, start, 0, 0);
  std::unique_ptr<JournalWriter> writer(new JournalWriter(
      std::move(file), path, start.import_path, static_cast<long long>(unfinished.size())));
  if (!writer->file_->write_at(0, unfinished)) {
    if (problem) *problem = "cannot be written";
    return nullptr;
  }
  return writer;
}

bool JournalWriter::append(std::string_view text) {
  if (!file_ || sealed_) return false;
  if (text.empty()) return true;
  if (!file_->write_at(text_at_ + length_, text)) return false;
  checksum_.add(text);
  length_ += static_cast<long long>(text.size());
  writeback_.wrote_up_to(text_at_ + length_);
  return true;
}

bool JournalWriter::seal(const JournalHead& head, std::string* problem) {
  auto fail = [&](const char* what) {
    if (problem) *problem = what;
    return false;
  };
  if (!file_ || sealed_ || head.import_path != import_path_) return fail("cannot be written");
  const uint64_t sum = sealed(checksum_.value(), kMagic, head, length_);
  if (!file_->write_at(0, head_bytes(kMagic, head, length_, sum))) {
    return fail("cannot be written");
  }
  writeback_.finish();
  const bool durable = file_->sync();
  const bool closed = file_->close();
  file_.reset();
  if (!durable || !closed || !env().sync_folder(path_)) return fail("cannot be made durable");
  sealed_ = true;
  return true;
}

bool write_journal(const JournalHead& head, const TextPieces& text, std::string* problem,
                   const std::string& path) {
  std::unique_ptr<JournalWriter> writer = JournalWriter::create(head, path, problem);
  if (!writer) return false;
  std::string piece(kPiece, '\0');
  std::string appended;
  for (;;) {
    long long got = text(piece);
    if (got < 0) {
      if (problem) *problem = "cannot be written: the report text cannot be read";
      return false;
    }
    if (got == 0) break;
    appended.clear();
    append_dos_line_ends(std::string_view(piece.data(), static_cast<size_t>(got)), appended);
    if (!writer->append(appended)) {
      if (problem) *problem = "cannot be written";
      return false;
    }
  }
  return writer->seal(head, problem);
}

JournalText open_journal_text(const std::string& path) {
  std::shared_ptr<File> file = env().open(path, Access::kRead, nullptr);
  Fields fields;
  if (!file || !read_fields(*file, fields)) return {};
  return {file, fields.text_at, fields.length};
}

TextPieces journal_text(const std::string& path) {
  JournalText text = open_journal_text(path);
  return text_of(text.file, text.at, text.at + text.length);
}

bool remove_journal(const std::string& path) {
  return env().remove(path) || env().kind(path) == FileKind::kMissing;
}

Recovery recover_journal(uint32_t current_marker, std::string* note, const std::string& path) {
  if (env().kind(path) == FileKind::kMissing) return Recovery::kNone;
  std::shared_ptr<File> journal = env().open(path, Access::kRead, nullptr);
  Fields fields;
  if (!journal || !read_fields(*journal, fields) || !checksum_holds(journal, fields)) {
    return done(Recovery::kDiscarded, path, note, "unfinished record removed, no append began");
  }
  const JournalHead& head = fields.head;
  if (current_marker == head.new_marker && head.new_marker != head.old_marker) {
    return done(Recovery::kCommitted, path, note, "");
  }
  const std::string import_name = head.import_path;
  if (current_marker != head.old_marker) {
    return done(Recovery::kLeftAlone, path, note,
                import_name + " left alone: the marker moved since the append");
  }
  std::unique_ptr<File> mail = env().open(head.import_path, Access::kReadWrite, nullptr);
  if (!mail) {
    return done(Recovery::kLeftAlone, path, note, import_name + " left alone: it cannot be opened");
  }
  const long long offset = head.size - head.marks;
  const long long mail_size = mail->size();
  if (mail_size < 0) return done(Recovery::kFailed, path, note, import_name + " cannot be read");
  if (mail_size < offset) {
    return done(Recovery::kLeftAlone, path, note,
                import_name + " left alone: it is shorter than before the append");
  }
  long long same = common_beginning(
      *mail, offset, mail_size, text_of(journal, fields.text_at, fields.text_at + fields.length),
      fields.magic != kMagic);
  if (same < 0) return done(Recovery::kFailed, path, note, import_name + " cannot be read");
  // After the torn text only the end marks it did not reach may follow.
  const long long rest = mail_size - (offset + same);
  bool only_marks = rest == 0 || mail_size <= head.size;
  if (only_marks && rest > 0) {
    std::string tail(static_cast<size_t>(rest), '\0');
    only_marks = mail->read_at(offset + same, tail) == rest &&
                 tail.find_first_not_of(kCtrlZ) == std::string::npos;
  }
  if (!only_marks) {
    return done(Recovery::kLeftAlone, path, note,
                import_name + " left alone: it holds other bytes after the append");
  }
  std::string marks(static_cast<size_t>(head.marks), kCtrlZ);
  if (!mail->truncate(offset) || (!marks.empty() && !mail->write_at(offset, marks)) ||
      !mail->sync() || !mail->close()) {
    return done(Recovery::kFailed, path, note, import_name + " cannot be cut back");
  }
  return done(Recovery::kRestored, path, note,
              import_name + ": " + std::to_string(same) + " bytes of an append cut short removed");
}

}  // namespace talm
