// Salvage: records by the index walk and by the element scan, chains by
// forward links with back links as the second route.
#include "admin/salvage.h"

#include <algorithm>
#include <map>
#include <set>

#include "admin/file_check.h"
#include "kwfile/marker.h"
#include "kwfile/schema.h"

namespace talm::admin {

namespace {

// The keyword file's header and descriptor area, as a new file has them.
const char kKeywordFrame[] = "\x55\x4B\x01\x00\x0A\x00\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00";
constexpr size_t kKeywordFrameSize = sizeof kKeywordFrame - 1;

bool live_record(const Element& e) { return !e.is_item() && !e.is_deleted(); }
bool live_item(const Element& e) { return e.is_item() && !e.is_deleted() && e.back_link != 0; }

// Every record position the index walk reaches, passing over damaged nodes.
std::vector<int32_t> records_by_index(const RecordImage& image) {
  std::vector<int32_t> out;
  const IndexLayout& index = image.indexes()[0];
  std::vector<std::pair<int64_t, int>> stack{{index.root_position, 0}};
  std::set<int64_t> seen{index.root_position};
  while (!stack.empty()) {
    const auto [position, depth] = stack.back();
    stack.pop_back();
    const std::optional<Node> node = image.node_at(position, 0);
    if (!node) continue;
    for (int s = index.slots - 1; s >= 1; --s) {
      const int32_t v = node->slots[static_cast<size_t>(s)];
      if (v < 0 && depth + 1 < index.key_length && seen.insert(-int64_t{v}).second) {
        stack.push_back({-int64_t{v}, depth + 1});
      } else if (v > 0) {
        std::optional<Element> e = image.element_at(v, nullptr, false, false);
        if (e && live_record(*e)) out.push_back(v);
      }
    }
  }
  return out;
}

struct Salvager {
  const RecordImage& image;
  SalvageReport& report;
  std::map<int32_t, Element> items;              // every live item, by position
  std::multimap<int32_t, int32_t> items_behind;  // back link -> live item
  std::set<int32_t> taken;                       // items already kept

  // The live item at position: one of the file's pieces, or an element that
  // a link leads to although its size word is damaged.
  std::map<int32_t, Element>::iterator item_at(int32_t position) {
    auto it = items.find(position);
    if (it != items.end()) return it;
    std::optional<Element> e = image.element_at(position, nullptr, true, false);
    if (!e || !live_item(*e)) return items.end();
    return items.emplace(position, std::move(*e)).first;
  }

  // The items of the record, in chain order: its forward links as long as
  // they lead to live items, and past a broken one the live item whose back
  // link names the last element reached. An item may be reached from two
  // chains; each chain stops where it would come round again.
  std::vector<int32_t> chain_of(const Element& record) {
    std::vector<int32_t> chain;
    std::set<int32_t> on_chain;
    int32_t previous = record.position;
    int32_t next = record.forward_link;
    for (;;) {
      auto it = next != 0 ? item_at(next) : items.end();
      if (it == items.end() || on_chain.contains(next)) {
        it = items.end();
        auto [from, to] = items_behind.equal_range(previous);
        for (auto b = from; b != to && it == items.end(); ++b) {
          if (!on_chain.contains(b->second)) it = items.find(b->second);
        }
        if (it == items.end()) break;
        if (next != 0 && !taken.contains(it->first)) {
          report.recovered.push_back(
              {it->first, "item \"" + it->second.data + "\" found by its back link"});
        }
      }
      on_chain.insert(it->first);
      taken.insert(it->first);
      chain.push_back(it->first);
      previous = it->first;
      next = it->second.forward_link;
    }
    return chain;
  }

  // The record that the item's back links lead to, or 0. The links are read
  // where they lie, so an element whose lengths are damaged is passed too.
  int32_t owner_of(int32_t item) {
    std::set<int32_t> passed;
    int64_t at = item;
    const std::string& b = image.bytes();
    while (at >= image.first_element() && at + 9 <= image.size() &&
           passed.insert(static_cast<int32_t>(at)).second) {
      const auto status = static_cast<unsigned char>(b[static_cast<size_t>(at)]);
      if ((status & ~0x83) != 0) return 0;
      if ((status & 0x02) == 0) {
        const std::optional<Element> e = image.element_at(at, nullptr, false);
        return e && live_record(*e) ? static_cast<int32_t>(at) : 0;
      }
      at = word32(b, at + 1);
    }
    return 0;
  }
};

}  // namespace

SalvageReport salvage(const std::string& bytes) {
  SalvageReport report;
  std::string patched = bytes;
  {
    const RecordImage first(bytes);
    if (!has_keyword_layout(first)) {
      // A keyword file whose header or descriptors are damaged is read as
      // the keyword file it was; any other file is left alone.
      if (bytes.size() < 179 || (bytes[0] != 0x54 && bytes[0] != 0x55) ||
          (bytes[1] != 0x4B && bytes[1] != 0x4C)) {
        return report;
      }
      patched.replace(0, kKeywordFrameSize, kKeywordFrame, kKeywordFrameSize);
      report.lost.push_back({0, "the header and descriptors were damaged and are rebuilt"});
    }
  }
  const RecordImage image(patched);
  if (!has_keyword_layout(image)) return report;
  report.usable = true;
  Salvager s{image, report, {}, {}, {}};

  std::vector<int32_t> records = records_by_index(image);
  std::set<int32_t> indexed(records.begin(), records.end());
  for (const RecordImage::Piece& piece : image.pieces()) {
    if (piece.kind == RecordImage::Piece::kUnreadable) {
      report.lost.push_back({piece.position, std::to_string(piece.size) + " bytes cannot be read"});
      continue;
    }
    if (piece.kind != RecordImage::Piece::kElement) continue;
    std::optional<Element> e = image.element_at(piece.position);
    if (!e) continue;
    const auto position = static_cast<int32_t>(piece.position);
    if (live_item(*e)) {
      s.items_behind.insert({e->back_link, position});
      s.items.emplace(position, std::move(*e));
    } else if (live_record(*e) && !indexed.contains(position)) {
      records.push_back(position);
      report.recovered.push_back(
          {position, "user " + callsign_of(e->data) + " found by the element scan"});
    }
  }

  // One record a key: a second live copy gives its items to the first.
  const IndexLayout& index = image.indexes()[0];
  std::map<std::string, size_t> by_key;
  std::map<int32_t, size_t> slot_of_record;
  for (int32_t position : records) {
    const std::optional<Element> record = image.element_at(position, nullptr, true, false);
    if (!record) continue;
    std::string symbols;
    for (char c : image.key_of(index, record->data)) {
      symbols.push_back(
          static_cast<char>(RecordImage::symbol(index, static_cast<unsigned char>(c))));
    }
    auto [it, fresh] = by_key.emplace(symbols, report.contents.records.size());
    if (fresh) {
      StoredRecord stored;
      stored.data = record->data.substr(0, kUserKeyLength);
      stored.data.resize(kUserKeyLength, '\0');
      report.contents.records.push_back(std::move(stored));
    }
    StoredRecord& stored = report.contents.records[it->second];
    slot_of_record[position] = it->second;
    for (int32_t item : s.chain_of(*record)) {
      const std::string& text = s.items[item].data;
      if (std::find(stored.items.begin(), stored.items.end(), text) == stored.items.end()) {
        stored.items.push_back(text);
      }
    }
  }

  for (const auto& [position, item] : s.items) {
    if (s.taken.contains(position)) continue;
    const auto owner = slot_of_record.find(s.owner_of(position));
    if (owner == slot_of_record.end()) {
      report.lost.push_back({position, "item \"" + item.data + "\" belongs to no readable record"});
      continue;
    }
    StoredRecord& stored = report.contents.records[owner->second];
    if (std::find(stored.items.begin(), stored.items.end(), item.data) == stored.items.end()) {
      stored.items.push_back(item.data);
    }
    report.recovered.push_back({position, "item \"" + item.data + "\" of " +
                                              callsign_of(stored.data) +
                                              " found by the element scan"});
  }

  // Key order: the order of the symbol keys.
  std::vector<StoredRecord> ordered;
  ordered.reserve(report.contents.records.size());
  for (const auto& [key, slot] : by_key)
    ordered.push_back(std::move(report.contents.records[slot]));
  report.contents.records = std::move(ordered);
  for (StoredRecord& record : report.contents.records) {
    if (!is_marker(record) || record.items.empty() || marker_item_sound(record.items[0])) continue;
    const std::string stored = format_marker(parse_marker(record.items[0]));
    report.lost.push_back({-1, "the marker's item \"" + record.items[0] + "\" was damaged; it is " +
                                   "stored as " + std::to_string(parse_marker(stored)) +
                                   " (TALMADM marker --set or --latest puts it right)"});
    record.items[0] = stored;
  }
  if (!marker_value(report.contents)) report.lost.push_back({-1, "the last-scanned marker"});
  return report;
}

}  // namespace talm::admin
