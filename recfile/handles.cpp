// Handles: the handle table, rf_open, rf_create, rf_close, the file name
// rule, and the checks that begin every other operation.
#include <algorithm>
#include <cstring>
#include <vector>

#include "recfile/frame.h"
#include "recfile/keys.h"
#include "recfile/trie.h"

int rf_errno = RF_OK;

namespace rf {

RfControl* cur = nullptr;

namespace {

// Slot i holds the file of handle i + 1, or null.
std::vector<std::unique_ptr<RfControl>> g_handles;
constexpr size_t kMaxHandles = 32767;

// The name as opened: ".fil" is appended when the name holds no dot.
std::string build_file_name(const char* name) {
  std::string n = name ? name : "";
  if (n.find('.') == std::string::npos) n += ".fil";
  return n;
}

int open_failure_code(talm::OpenFailure why, int other) {
  switch (why) {
    case talm::OpenFailure::kNoHandles:
      return RF_TOO_MANY_FILES;
    case talm::OpenFailure::kAccessDenied:
      return RF_ACCESS_DENIED;
    default:
      return other;
  }
}

// Checks the descriptor area against itself and the file: every index has a
// known alphabet, at least one key part of length 1 or more, the parts fill
// the area exactly, and each root node lies inside the file, after the last.
bool descriptors_sound(const RfControl& c, int64_t file_size) {
  const std::vector<uint16_t>& d = c.descriptors;
  size_t parts = 0;
  for (int i = 0; i < c.index_count; ++i) {
    if (slot_count(d[static_cast<size_t>(3 * i + 1)]) == 0) return false;
    if (d[static_cast<size_t>(3 * i + 2)] < 1) return false;
    parts += d[static_cast<size_t>(3 * i + 2)];
  }
  if (d.size() != 3 * static_cast<size_t>(c.index_count) + 2 * parts) return false;
  for (size_t w = 3 * static_cast<size_t>(c.index_count); w < d.size(); w += 2) {
    if (d[w] < 1) return false;
  }
  int64_t expected_root = kHeaderSize + 2 * static_cast<int64_t>(d.size());
  for (int i = 0; i < c.index_count; ++i) {
    if (d[static_cast<size_t>(3 * i)] != expected_root) return false;
    expected_root += node_size(d[static_cast<size_t>(3 * i + 1)]);
  }
  return expected_root <= file_size;
}

int open_file(const char* name, int writable, int index) {
  if (index < 0) return fail(RF_BAD_INDEX);
  rf_errno = RF_OK;
  auto slot = std::find(g_handles.begin(), g_handles.end(), nullptr);
  if (slot == g_handles.end()) {
    if (g_handles.size() >= kMaxHandles) return fail(RF_NO_MEMORY);
    g_handles.emplace_back();
    slot = g_handles.end() - 1;
  }
  auto control = std::make_unique<RfControl>();
  control->name = build_file_name(name);
  if (control->name.size() > static_cast<size_t>(RF_MAX_NAME)) return fail(RF_OPEN_FAILED);

  talm::OpenFailure why = talm::OpenFailure::kNone;
  control->file = talm::env().open(control->name, talm::Access::kReadWrite, &why);
  if (!control->file) return fail(open_failure_code(why, RF_OPEN_FAILED));
  // Held until rf_close: no other program changes the file meanwhile.
  if (!control->file->lock_exclusive()) return fail(RF_ACCESS_DENIED);
  const long long size = control->file->size();
  if (size < 0) return fail(RF_OPEN_FAILED);
  if (size == 0) return fail(RF_EMPTY_FILE);
  // Positions are 32-bit: a longer file was not written by this library.
  if (size > kMaxFileSize) return fail(RF_BAD_DESCRIPTORS);
  control->end_position = static_cast<int32_t>(size);

  char header[kHeaderSize] = {};
  if (control->file->read_at(0, header) != kHeaderSize) return fail(RF_BAD_MAGIC);
  const uint16_t magic = get16(header);
  control->index_count = static_cast<int16_t>(get16(header + 2));
  if (magic != kMagicPlain && magic != kMagicChains && magic != kMagicPlainAlt &&
      magic != kMagicChainsAlt) {
    return fail(RF_BAD_MAGIC);
  }
  control->chain_header_size = (magic & 1) ? 8 : 0;
  if (index >= control->index_count) return fail(RF_BAD_INDEX);
  if (control->index_count > RF_MAX_INDEXES) return fail(RF_BAD_DESCRIPTORS);

  const uint16_t descriptor_size = get16(header + 4);
  if (descriptor_size == 0 || descriptor_size % 2 != 0 ||
      kHeaderSize + static_cast<long long>(descriptor_size) > size) {
    return fail(RF_BAD_DESCRIPTORS);
  }
  std::vector<char> area(descriptor_size);
  if (control->file->read_at(kHeaderSize, area) != descriptor_size) {
    return fail(RF_BAD_DESCRIPTORS);
  }
  control->descriptors.resize(descriptor_size / 2);
  for (size_t w = 0; w < control->descriptors.size(); ++w) {
    control->descriptors[w] = get16(&area[2 * w]);
  }
  if (!descriptors_sound(*control, size)) return fail(RF_BAD_DESCRIPTORS);
  const int last = control->index_count - 1;
  control->first_element = control->descriptors[static_cast<size_t>(3 * last)] +
                           node_size(control->descriptors[static_cast<size_t>(3 * last + 1)]);

  RfControl* previous = cur;
  cur = control.get();
  select_index(index);
  compute_min_lengths();
  cur = previous;
  control->writable = writable;
  *slot = std::move(control);
  return static_cast<int>(slot - g_handles.begin()) + 1;
}

// Checks the index definition list for index_count indexes and collects each
// index's alphabet and key parts.
bool parse_index_list(int index_count, std::span<const int16_t> list,
                      std::vector<RfIndexSpec>* out) {
  size_t w = 0;
  auto next = [&](int* v) {
    if (w >= list.size()) return false;
    *v = list[w++];
    return true;
  };
  for (int i = 0; i < index_count; ++i) {
    RfIndexSpec index;
    if (!next(&index.alphabet) || slot_count(index.alphabet) == 0) return false;
    int length = 0;
    if (!next(&length)) return false;
    for (;;) {
      int offset = 0;
      if (length < 1 || !next(&offset) || offset < 0) return false;
      index.parts.push_back({length, offset});
      if (!next(&length)) return false;
      if (length < 0) break;
    }
    out->push_back(std::move(index));
  }
  return true;
}

int create_file(const char* name, int chains, int index_count, std::span<const int16_t> list) {
  rf_errno = RF_BAD_ARGUMENT;
  if (index_count < 1 || index_count > RF_MAX_INDEXES) return fail(RF_BAD_ARGUMENT);
  std::vector<RfIndexSpec> specs;
  if (!parse_index_list(index_count, list, &specs)) return fail(RF_BAD_ARGUMENT);
  const std::string file_name = build_file_name(name);
  if (file_name.size() > static_cast<size_t>(RF_MAX_NAME)) return fail(RF_BAD_ARGUMENT);

  if (talm::env().open(file_name, talm::Access::kReadWrite, nullptr)) return fail(RF_EXISTS);

  // The whole empty file is built first and written with one write, so no
  // reader ever meets a file that holds only part of its frame.
  size_t part_count = 0;
  for (const RfIndexSpec& s : specs) part_count += s.parts.size();
  const size_t descriptor_size = 2 * (3 * specs.size() + 2 * part_count);
  std::vector<char> bytes(kHeaderSize + descriptor_size);
  put16(&bytes[0], chains ? kMagicChains : kMagicPlain);
  put16(&bytes[2], static_cast<uint16_t>(index_count));
  put16(&bytes[4], static_cast<uint16_t>(descriptor_size));
  size_t w = kHeaderSize;
  int64_t root = kHeaderSize + static_cast<int64_t>(descriptor_size);
  for (const RfIndexSpec& s : specs) {
    if (root > INT16_MAX) return fail(RF_BAD_ARGUMENT);  // roots lie in the first 32767 bytes
    put16(&bytes[w], static_cast<uint16_t>(root));
    put16(&bytes[w + 2], static_cast<uint16_t>(s.alphabet));
    put16(&bytes[w + 4], static_cast<uint16_t>(s.parts.size()));
    w += 6;
    root += node_size(s.alphabet);
  }
  for (const RfIndexSpec& s : specs) {
    for (const RfKeyPart& part : s.parts) {
      put16(&bytes[w], static_cast<uint16_t>(part.length));
      put16(&bytes[w + 2], static_cast<uint16_t>(part.offset));
      w += 4;
    }
  }
  for (int i = 0; i < index_count; ++i) {
    const int size = node_size(specs[static_cast<size_t>(i)].alphabet);
    size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(size), 0);
    bytes[at] = static_cast<char>('0' + i);
    put16(&bytes[at + static_cast<size_t>(size) - 2], static_cast<uint16_t>(size));
  }

  talm::OpenFailure why = talm::OpenFailure::kNone;
  std::unique_ptr<talm::File> file = talm::env().create(file_name, &why);
  if (!file) {
    if (why == talm::OpenFailure::kExists) return fail(RF_EXISTS);
    return fail(open_failure_code(why, RF_ACCESS_DENIED));
  }
  rf_errno = RF_OK;
  bool ok = file->lock_exclusive() && file->write_at(0, bytes);
  ok = file->close() && ok;
  if (!ok) {
    talm::env().remove(file_name);
    return fail(RF_WRITE_ERROR);
  }
  return 1;
}

}  // namespace

bool select_handle(int handle) {
  if (handle < 1 || static_cast<size_t>(handle) > g_handles.size() ||
      !g_handles[static_cast<size_t>(handle - 1)]) {
    rf_errno = RF_BAD_HANDLE;
    return false;
  }
  cur = g_handles[static_cast<size_t>(handle - 1)].get();
  rf_errno = RF_OK;
  return true;
}

bool check_current(int handle) {
  if (!select_handle(handle)) return false;
  if (cur->current_position <= 0) return fail(RF_NO_CURRENT);
  if (cur->status & RF_STATUS_DELETED) return fail(RF_DELETED);
  return true;
}

bool check_writable() {
  if (!cur->writable) return fail(RF_READ_ONLY);
  // Another handle of this program on the same file may have appended since:
  // new elements must go behind its bytes, not over them.
  const long long size = cur->file->size();
  if (size > cur->end_position && size <= kMaxFileSize) {
    cur->end_position = static_cast<int32_t>(size);
  }
  return true;
}

bool check_modifiable(int handle) {
  if (!check_current(handle) || !check_writable()) return false;
  if (cur->status & RF_STATUS_PROTECTED) return fail(RF_PROTECTED);
  return true;
}

}  // namespace rf

int rf_open(const char* name, int writable, int index) {
  return rf::guarded([&] { return rf::open_file(name, writable, index); });
}

int rf_create(const char* name, int chains, int index_count,
              std::span<const int16_t> specification) {
  return rf::guarded([&] { return rf::create_file(name, chains, index_count, specification); });
}

int rf_close(int handle) {
  if (!rf::select_handle(handle)) return 0;
  rf::forget_node_cache(rf::cur);
  // Nothing is buffered, but the system may still report a late write error.
  const bool closed = rf::cur->file->close();
  rf::g_handles[static_cast<size_t>(handle - 1)].reset();
  rf::cur = nullptr;
  return closed ? 1 : rf::fail(RF_WRITE_ERROR);
}
