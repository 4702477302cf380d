// Handles: the handle table, the open files shared by handles, rf_open,
// rf_create, rf_close, the file name rule, and the checks that begin every
// other operation.
#include "recfile/handles.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "recfile/keys.h"

int rf_errno = RF_OK;

namespace rf {
namespace {

// Slot i holds the cursor of handle i + 1, or null.
std::vector<std::unique_ptr<Cursor>> g_handles;
constexpr size_t kMaxHandles = 32767;
// The files open in this program, by identity; every handle of one file
// shares its OpenFile, so each sees what another wrote.
std::map<std::string, std::weak_ptr<OpenFile>> g_open_files;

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

// Opens the file and takes its lock, held until the file is closed: no
// other program changes the file meanwhile. *size receives its size.
int open_locked(const std::string& name, std::unique_ptr<talm::File>* out, int32_t* size) {
  talm::OpenFailure why = talm::OpenFailure::kNone;
  *out = talm::env().open(name, talm::Access::kReadWrite, &why);
  if (!*out) return open_failure_code(why, RF_OPEN_FAILED);
  if (!(*out)->lock_exclusive()) return RF_ACCESS_DENIED;
  const long long bytes = (*out)->size();
  if (bytes < 0) return RF_OPEN_FAILED;
  if (bytes == 0) return RF_EMPTY_FILE;
  // Positions are 32-bit: a longer file was not written by this library.
  if (bytes > kMaxFileSize) return RF_BAD_DESCRIPTORS;
  *size = static_cast<int32_t>(bytes);
  return RF_OK;
}

// Opens the file, reads its header and index definitions. RF_OK or the
// code of the failure; nothing is left open on a failure.
int load_file(const std::string& name, int index, std::shared_ptr<OpenFile>* out) {
  auto f = std::make_shared<OpenFile>();
  f->name = name;
  int32_t size = 0;
  if (const int code = open_locked(name, &f->file, &size); code != RF_OK) return code;
  f->end_position = size;
  f->durable_end = size;

  char header_bytes[kHeaderSize] = {};
  if (f->file->read_at(0, header_bytes) != kHeaderSize) return RF_BAD_MAGIC;
  const FileHeader header = decode_header(header_bytes);
  if (!magic_known(header.magic)) return RF_BAD_MAGIC;
  f->layout.chain_header_size = magic_has_chains(header.magic) ? kChainHeaderSize : 0;
  if (index >= header.index_count) return RF_BAD_INDEX;
  if (header.index_count > RF_MAX_INDEXES) return RF_BAD_DESCRIPTORS;

  if (header.descriptor_size == 0 ||
      kHeaderSize + static_cast<int64_t>(header.descriptor_size) > size) {
    return RF_BAD_DESCRIPTORS;
  }
  std::vector<char> area(static_cast<size_t>(header.descriptor_size));
  if (read_bytes(*f, kHeaderSize, area) != RF_OK) return RF_BAD_DESCRIPTORS;
  if (!decode_descriptors(area, header.index_count, size, &f->indexes)) return RF_BAD_DESCRIPTORS;
  const IndexDefinition& last = f->indexes.back();
  f->first_element = last.root_position + last.node_bytes();
  const FillLengths fill = compute_min_lengths(f->indexes);
  f->min_record_length = fill.min_record_length;
  f->min_fill_length = fill.min_fill_length;
  *out = std::move(f);
  return RF_OK;
}

Outcome open_file(const char* name, int writable, int index) {
  if (index < 0) return failed(RF_BAD_INDEX);
  auto slot = std::find(g_handles.begin(), g_handles.end(), nullptr);
  if (slot == g_handles.end()) {
    if (g_handles.size() >= kMaxHandles) return failed(RF_NO_MEMORY);
    g_handles.emplace_back();
    slot = g_handles.end() - 1;
  }
  const std::string file_name = build_file_name(name);
  if (file_name.size() > static_cast<size_t>(RF_MAX_NAME)) return failed(RF_OPEN_FAILED);

  const std::string identity = talm::resolve_dos_path(file_name);
  std::shared_ptr<OpenFile> file;
  std::unique_ptr<talm::File> lock_holder;
  if (auto it = g_open_files.find(identity); it != g_open_files.end()) file = it->second.lock();
  if (file) {
    // The lock is taken again, which in this process is shared at once and
    // in a forked child waits for the parent to let go. Once it is held,
    // the size, the nodes and the bytes of the read window are taken from
    // the disk again, as another process may have changed the file
    // meanwhile.
    int32_t size = 0;
    if (const int code = open_locked(file_name, &lock_holder, &size); code != RF_OK) {
      return failed(code);
    }
    if (index >= file->index_count()) return failed(RF_BAD_INDEX);
    file->end_position = size;
    file->durable_end = std::min(file->durable_end, size);
    file->forget_held();
  } else {
    if (const int code = load_file(file_name, index, &file); code != RF_OK) return failed(code);
    file->identity = identity;
    g_open_files[identity] = file;
  }
  auto cursor = std::make_unique<Cursor>();
  cursor->file = std::move(file);
  cursor->lock_holder = std::move(lock_holder);
  cursor->writable = writable != 0;
  cursor->index = index;
  *slot = std::move(cursor);
  return succeeded(static_cast<int>(slot - g_handles.begin()) + 1);
}

// Checks the index definition list for index_count indexes and collects each
// index's alphabet and key parts.
bool parse_index_list(int index_count, std::span<const int16_t> list,
                      std::vector<IndexDefinition>* out) {
  size_t w = 0;
  auto next = [&](int* v) {
    if (w >= list.size()) return false;
    *v = list[w++];
    return true;
  };
  for (int i = 0; i < index_count; ++i) {
    IndexDefinition index;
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

Outcome create_file(const char* name, int chains, int index_count, std::span<const int16_t> list) {
  if (index_count < 1 || index_count > RF_MAX_INDEXES) return failed(RF_BAD_ARGUMENT);
  std::vector<IndexDefinition> indexes;
  if (!parse_index_list(index_count, list, &indexes)) return failed(RF_BAD_ARGUMENT);
  if (!lay_out_roots(&indexes)) return failed(RF_BAD_ARGUMENT);
  const std::string file_name = build_file_name(name);
  if (file_name.size() > static_cast<size_t>(RF_MAX_NAME)) return failed(RF_BAD_ARGUMENT);

  if (talm::env().open(file_name, talm::Access::kReadWrite, nullptr)) return failed(RF_EXISTS);

  // The whole empty file is built first and written with one write, so no
  // reader ever meets a file that holds only part of its frame.
  const std::vector<char> area = encode_descriptors(indexes);
  std::vector<char> bytes(kHeaderSize);
  encode_header({chains ? kMagicChains : kMagicPlain, index_count, static_cast<int>(area.size())},
                std::span<char, kHeaderSize>(bytes.data(), kHeaderSize));
  bytes.insert(bytes.end(), area.begin(), area.end());
  for (int i = 0; i < index_count; ++i) {
    const IndexDefinition& d = indexes[static_cast<size_t>(i)];
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(d.node_bytes()));
    encode_node(i, d.slots, TrieNode{}, std::span<char>(bytes).subspan(at));
  }

  talm::OpenFailure why = talm::OpenFailure::kNone;
  std::unique_ptr<talm::File> file = talm::env().create(file_name, &why);
  if (!file) {
    if (why == talm::OpenFailure::kExists) return failed(RF_EXISTS);
    return failed(open_failure_code(why, RF_ACCESS_DENIED));
  }
  // Flushed before it is closed: a program that goes on to move the new
  // file into place moves a whole file.
  bool ok = file->lock_exclusive() && file->write_at(0, bytes) && file->sync();
  ok = file->close() && ok;
  if (!ok) {
    talm::env().remove(file_name);
    return failed(RF_WRITE_ERROR);
  }
  return succeeded(1);
}

Outcome close_handle(int handle) {
  Cursor* c = cursor_of(handle);
  if (c == nullptr) return failed(RF_BAD_HANDLE);
  std::shared_ptr<OpenFile> file = std::move(c->file);
  // A handle that wrote makes what it wrote durable before it lets go.
  const int flushed = c->wrote ? flush(*file) : RF_OK;
  std::unique_ptr<talm::File> own = std::move(c->lock_holder);
  g_handles[static_cast<size_t>(handle - 1)].reset();
  if (!own) {
    // This handle's File is the one all handles read and write through. It
    // goes now, as it would without the others (a child forked later must
    // not keep the lock alive through it): another handle's takes its place.
    own = std::move(file->file);
    for (auto& other : g_handles) {
      if (other && other->file == file && other->lock_holder) {
        file->file = std::move(other->lock_holder);
        break;
      }
    }
  }
  if (!file->file) g_open_files.erase(file->identity);
  // Nothing is buffered, but the system may still report a late write error.
  const bool closed = own->close() && flushed == RF_OK;
  return closed ? succeeded(1) : failed(RF_WRITE_ERROR);
}

}  // namespace

Cursor* cursor_of(int handle) {
  if (handle < 1 || static_cast<size_t>(handle) > g_handles.size()) return nullptr;
  return g_handles[static_cast<size_t>(handle - 1)].get();
}

int check_current(const Cursor& c) {
  if (c.position <= 0) return RF_NO_CURRENT;
  if (c.element.is_deleted()) return RF_DELETED;
  return RF_OK;
}

int check_writable(const Cursor& c) { return c.writable ? RF_OK : RF_READ_ONLY; }

int check_modifiable(const Cursor& c) {
  if (const int code = check_current(c); code != RF_OK) return code;
  if (const int code = check_writable(c); code != RF_OK) return code;
  return (c.element.status & RF_STATUS_PROTECTED) ? RF_PROTECTED : RF_OK;
}

}  // namespace rf

int rf_open(const char* name, int writable, int index) {
  return rf::run([&] { return rf::open_file(name, writable, index); });
}

int rf_create(const char* name, int chains, int index_count, std::span<const int16_t> definition) {
  return rf::run([&] { return rf::create_file(name, chains, index_count, definition); });
}

int rf_close(int handle) {
  return rf::run([&] { return rf::close_handle(handle); });
}
