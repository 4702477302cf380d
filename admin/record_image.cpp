// RecordImage: decoding of the header, descriptors, nodes and elements of a
// record file held in memory, and its cutting into pieces.
#include "admin/record_image.h"

#include "recfile/keys.h"

namespace talm::admin {

namespace {

// Decodes a record file's bytes so that a question about any position is answered with a value or
// a reason for refusal. The constructor runs decode_layout once, which sets the chain header size,
// the indexes and the position of the first element. node_at and element_at rely on these and test
// the bounds before they read, since word16 and word32 do not. pieces() uses both to cut up the
// rest of the file and yields nothing when the layout was not accepted.
constexpr int kHeaderSize = 6;
constexpr int kMaxIndexes = 10;
constexpr int kMaxTotalSize = 32767;
constexpr int kKnownStatusBits = 0x83;

}  // namespace

RecordImage::RecordImage(std::string bytes) : bytes_(std::move(bytes)) { decode_layout(); }

void RecordImage::decode_layout() {
  if (size() == 0) return problem(-1, "the file is empty");
  if (size() < kHeaderSize) return problem(0, "the file is shorter than a header");
  const uint16_t magic = word16(bytes_, 0);
  if (!rf::magic_known(magic)) return problem(0, "not a record file (unknown magic)");
  chain_header_ = rf::magic_has_chains(magic) ? rf::kChainHeaderSize : 0;
  // The count is read as signed, so a stored 0xFFFF becomes -1 and is refused as too small.
  const int count = static_cast<int16_t>(word16(bytes_, 2));
  if (count < 1 || count > kMaxIndexes) {
    return problem(2, "index count " + std::to_string(count) + " is not 1 to 10");
  }
  const int area = word16(bytes_, 4);
  if (area < 6 * count || area % 2 != 0 || kHeaderSize + int64_t{area} > size()) {
    return problem(4, "descriptor area size " + std::to_string(area) + " does not fit");
  }
  int64_t part_word = kHeaderSize + 6 * count;
  const int64_t area_end = kHeaderSize + area;
  // One index with one key part needs an area of 6 + 4 = 10 bytes, which ends at 16, so its root
  // node must start there. Each further root follows directly behind the one before it.
  int64_t expected_root = area_end;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const int64_t d = kHeaderSize + 6 * i;
    IndexLayout index;
    index.root_position = word16(bytes_, d);
    index.alphabet = word16(bytes_, d + 2);
    const int part_count = word16(bytes_, d + 4);
    index.slots = rf::slot_count(index.alphabet);
    const std::string which = "index " + std::to_string(i) + ": ";
    // Decoding goes on after a fault like this one to collect further problems, while ok keeps the
    // layout from being accepted.
    if (index.slots == 0) {
      problem(d + 2, which + "alphabet " + std::to_string(index.alphabet) + " is not 0 to 3");
      ok = false;
    }
    // The parts of later indexes are found only by counting past these, so a bad count ends the
    // decoding with layout_ok_ still false. The test also keeps the reads below inside the
    // descriptor area.
    if (part_count < 1 || part_word + 4 * int64_t{part_count} > area_end) {
      problem(d + 4, which + "key part count " + std::to_string(part_count) + " does not fit");
      return;
    }
    for (int k = 0; k < part_count; ++k, part_word += 4) {
      rf::KeyPart part{word16(bytes_, part_word), word16(bytes_, part_word + 2)};
      if (part.length < 1) {
        problem(part_word, which + "key part of length 0");
        ok = false;
      }
      index.key_length += part.length;
      index.parts.push_back(part);
    }
    if (index.root_position != expected_root) {
      problem(d, which + "root position " + std::to_string(index.root_position) + " should be " +
                     std::to_string(expected_root));
      ok = false;
    }
    expected_root += index.node_bytes();
    indexes_.push_back(std::move(index));
  }
  if (part_word != area_end) {
    problem(4, "descriptor area size " + std::to_string(area) + " does not match its key parts");
    ok = false;
  }
  if (expected_root > size()) {
    problem(area_end, "the root nodes reach past the end of the file");
    ok = false;
  }
  if (expected_root > kMaxTotalSize + int64_t{kMaxIndexes} * 399) ok = false;
  first_element_ = static_cast<int32_t>(expected_root);
  layout_ok_ = ok;
}

std::optional<Element> RecordImage::element_at(int64_t pos, std::string* why, bool with_data,
                                               bool check_size) const {
  auto refuse = [why](const char* text) -> std::optional<Element> {
    if (why) *why = text;
    return std::nullopt;
  };
  const int h = chain_header_;
  if (pos < first_element_) return refuse("lies before the first element");
  if (pos + 7 + h > size()) return refuse("lies outside the file");
  Element e;
  e.position = static_cast<int32_t>(pos);
  e.status = static_cast<uint8_t>(bytes_[static_cast<size_t>(pos)]);
  if ((e.status & ~kKnownStatusBits) != 0) return refuse("is not an element (unknown status)");
  if (h == 8) {
    e.back_link = word32(bytes_, pos + 1);
    e.forward_link = word32(bytes_, pos + 5);
  }
  e.data_length = word16(bytes_, pos + 1 + h);
  e.slack_length = word16(bytes_, pos + 3 + h);
  if (e.data_length < 1) return refuse("has data length 0");
  // The 7 covers the status byte, two length words and the closing size word. In a file with
  // chains, 6 data bytes without slack take 6 + 0 + 8 + 7 = 21 bytes.
  e.total_size = e.data_length + e.slack_length + h + 7;
  if (e.total_size > kMaxTotalSize) return refuse("is longer than an element can be");
  // This must come before the size word test, which reads the element's last two bytes.
  if (pos + e.total_size > size()) return refuse("reaches past the end of the file");
  if (check_size && word16(bytes_, pos + e.total_size - 2) != e.total_size) {
    return refuse("has a size word that does not match its lengths");
  }
  if (with_data)
    e.data = bytes_.substr(static_cast<size_t>(pos + 5 + h), static_cast<size_t>(e.data_length));
  return e;
}

std::optional<Node> RecordImage::node_at(int64_t pos, int index, std::string* why) const {
  auto refuse = [why](const char* text) -> std::optional<Node> {
    if (why) *why = text;
    return std::nullopt;
  };
  if (index < 0 || index >= static_cast<int>(indexes_.size())) return refuse("has no index");
  const IndexLayout& layout = indexes_[static_cast<size_t>(index)];
  // The roots lie before the first element, so a root is accepted there, but only at the position
  // of its own index.
  const bool is_root = pos == layout.root_position;
  if (!is_root && pos < first_element_) return refuse("lies among the header and roots");
  if (pos < 0 || pos + layout.node_bytes() > size()) return refuse("lies outside the file");
  if (bytes_[static_cast<size_t>(pos)] != rf::node_tag(index)) {
    return refuse("is not a node of the index (wrong tag)");
  }
  if (word16(bytes_, pos + layout.node_bytes() - 2) != layout.node_bytes()) {
    return refuse("has a size word that is not a node's");
  }
  Node node;
  node.position = static_cast<int32_t>(pos);
  node.index = index;
  node.slots.resize(static_cast<size_t>(layout.slots));
  for (int s = 0; s < layout.slots; ++s)
    node.slots[static_cast<size_t>(s)] = word32(bytes_, pos + 1 + 4 * s);
  return node;
}

std::string RecordImage::key_of(const IndexLayout& index, std::string_view data) const {
  const rf::Key key = rf::build_key(index, std::span<const char>(data.data(), data.size()));
  return std::string(key.begin(), key.end());
}

int RecordImage::symbol(const IndexLayout& index, unsigned char byte) {
  return rf::symbol_of(index.alphabet, byte);
}

std::vector<RecordImage::Piece> RecordImage::pieces() const {
  std::vector<Piece> out;
  if (!layout_ok_) return out;
  // The size of a sound node or element at pos, or 0.
  auto sound_at = [this](int64_t pos, Piece::Kind* kind) -> int64_t {
    const unsigned char b = static_cast<unsigned char>(bytes_[static_cast<size_t>(pos)]);
    // A digit stands for a node's index. No element can begin with one, because '0' to '9' have
    // bits outside kKnownStatusBits, so there is no need to try element_at after a failed node.
    if (b >= '0' && b <= '9') {
      const int index = b - '0';
      if (node_at(pos, index)) {
        *kind = Piece::kNode;
        return indexes_[static_cast<size_t>(index)].node_bytes();
      }
      return 0;
    }
    // The size comes from the length fields, and the closing size word is not compared, so an
    // element with only that word damaged still keeps the cutting in step.
    if (auto e = element_at(pos, nullptr, false)) {
      *kind = Piece::kElement;
      return e->total_size;
    }
    return 0;
  };
  int64_t pos = first_element_;
  while (pos < size()) {
    Piece::Kind kind = Piece::kUnreadable;
    if (const int64_t n = sound_at(pos, &kind)) {
      out.push_back({pos, n, kind});
      pos += n;
      continue;
    }
    // Find the next place where a sound piece begins and is followed by the
    // end of the file or by another sound piece.
    int64_t next = pos + 1;
    for (; next < size(); ++next) {
      Piece::Kind k = Piece::kUnreadable;
      const int64_t n = sound_at(next, &k);
      if (n == 0) continue;
      // One sound piece may be chance among damaged bytes, so it must end the file or be followed
      // by another. The end is tested first because sound_at reads the byte at its position. With
      // bad bytes from 400 and sound pieces at 412 and 442, the unreadable piece is 12 bytes long.
      if (next + n == size() || sound_at(next + n, &k) != 0) break;
    }
    // When no such place is found, next has reached the end of the file and all remaining bytes
    // form one piece.
    out.push_back({pos, next - pos, Piece::kUnreadable});
    pos = next;
  }
  return out;
}

}  // namespace talm::admin
