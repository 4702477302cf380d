// The keyword file check: a walk of every trie from its root and of every
// chain from its record, then a comparison with the pieces the file is cut
// into, so that damage anywhere is named with its position.
#include "admin/file_check.h"

#include <map>
#include <set>
#include <string>

#include "kwfile/schema.h"

namespace talm::admin {

namespace {

// Finds damage by following the links of a keyword file held in memory and then comparing what
// they reach with the file's bytes. check_image returns early when the layout is not the expected
// one; otherwise it walks the trie, which fills keys, and then follows the item chain of each
// record in keys. Both walks enter the positions they accept in reached, so check_pieces has to
// run last: it looks there for live elements that nothing leads to and for positions that start no
// piece. Faults are appended to the report, and the walks go on where they still can.
struct Walker {
  const RecordImage& image;
  CheckReport& report;
  std::map<int64_t, int64_t> reached;                // position -> size, nodes and elements
  std::vector<std::map<std::string, int32_t>> keys;  // per index: symbol key -> record
  std::map<int32_t, int32_t> item_owner;             // item -> its record

  void problem(int64_t position, std::string text) {
    report.problems.push_back({position, std::move(text)});
  }

  void walk_index(int i);
  void walk_chain(const Element& record);
  void check_marker();
  void check_pieces();
};

// A key as the symbols of its bytes: equal exactly when the keys are.
std::string symbol_key(const IndexLayout& index, const std::string& key) {
  std::string out;
  for (char c : key)
    out.push_back(static_cast<char>(RecordImage::symbol(index, static_cast<unsigned char>(c))));
  return out;
}

std::string slot_name(int64_t node, int s) {
  return "slot " + std::to_string(s) + " of the node at " + std::to_string(node);
}

void Walker::walk_index(int i) {
  const IndexLayout& index = image.indexes()[static_cast<size_t>(i)];
  const std::string which = "index " + std::to_string(i) + ": ";
  struct Pending {
    int64_t position;
    int32_t parent;  // reference (minus the position) of the node above, 0 at the root
    std::vector<int> path;
  };
  std::vector<Pending> stack{{index.root_position, 0, {}}};
  std::set<int64_t> seen;
  std::map<std::string, int32_t>& index_keys = keys[static_cast<size_t>(i)];
  while (!stack.empty()) {
    Pending at = std::move(stack.back());
    stack.pop_back();
    std::string why;
    const std::optional<Node> node = image.node_at(at.position, i, &why);
    // An undecodable node ends this branch only. Live records below it stay out of reached, so
    // check_pieces can name them again as elements that nothing leads to.
    if (!node) {
      problem(at.position, which + "the node there " + why);
      continue;
    }
    reached[at.position] = index.node_bytes();
    // A child of the node at 300 must hold -300 in slot 0. A wrong parent link is reported, but
    // the node's slots are still followed.
    if (node->slots[0] != at.parent) {
      problem(at.position, which + "the node's parent link " + std::to_string(node->slots[0]) +
                               " does not name the node above it");
    }
    if (!at.path.empty()) {
      int entries = 0;
      int32_t only = 0;
      for (int s = 1; s < index.slots; ++s) {
        if (node->slots[static_cast<size_t>(s)] != 0 && entries++ == 0)
          only = node->slots[static_cast<size_t>(s)];
      }
      // A single child node is allowed, since keys may share several leading symbols. A single
      // record is not, because the slot above could hold it directly. The root is exempt and may
      // be empty.
      if (entries == 0 || (entries == 1 && only > 0)) {
        problem(at.position, which + "a node below the root holds " +
                                 (entries == 0 ? "nothing" : "a single record"));
      }
    }
    // Children are taken in slot order, so records come out in key order.
    std::vector<Pending> children;
    for (int s = 1; s < index.slots; ++s) {
      const int32_t v = node->slots[static_cast<size_t>(s)];
      if (v == 0) continue;
      std::vector<int> path = at.path;
      path.push_back(s);
      // Slot s lies behind the tag byte and s four-byte words: slot 3 of a node at 100 is at 113.
      const int64_t slot_position = at.position + 1 + 4 * s;
      if (v < 0) {
        const int64_t child = -int64_t{v};
        // seen holds child nodes only, so the root needs its own test. Without this, a link back
        // up the trie would be walked again until the depth limit stopped it.
        if (!seen.insert(child).second || child == index.root_position) {
          problem(slot_position,
                  which + slot_name(at.position, s) + " leads to a node that is reached twice");
          continue;
        }
        // With a key length of 6, a child node may have a path of at most 5 symbols; its own slots
        // then choose the sixth and last.
        if (static_cast<int>(path.size()) >= index.key_length) {
          problem(slot_position,
                  which + slot_name(at.position, s) + " leads deeper than a key is long");
          continue;
        }
        children.push_back({child, -static_cast<int32_t>(at.position), std::move(path)});
        continue;
      }
      const std::optional<Element> record = image.element_at(v, &why);
      if (!record) {
        problem(slot_position, which + slot_name(at.position, s) + " leads to " +
                                   std::to_string(v) + ", which " + why);
        continue;
      }
      if (record->is_item() || record->is_deleted()) {
        problem(slot_position, which + slot_name(at.position, s) + " leads to " +
                                   std::to_string(v) +
                                   (record->is_item() ? ", an item" : ", a deleted record"));
        continue;
      }
      const std::string key = image.key_of(index, record->data);
      bool on_path = path.size() <= key.size();
      // The path must be a prefix of the key in symbols: path 3, 7 needs a first byte of symbol 3
      // and a second of symbol 7, and leaves the rest open.
      for (size_t d = 0; on_path && d < path.size(); ++d) {
        on_path = RecordImage::symbol(index, static_cast<unsigned char>(key[d])) == path[d];
      }
      if (!on_path) {
        problem(v, which + "the record's key does not lead to " + slot_name(at.position, s));
        continue;
      }
      // Keys whose bytes differ only within one symbol are equal.
      const std::string order_key = symbol_key(index, key);
      if (index_keys.contains(order_key)) {
        problem(v, which + "a second record with the key of the record at " +
                       std::to_string(index_keys[order_key]));
        continue;
      }
      if (reached.contains(v) && i == 0) {
        problem(slot_position, which + "a second slot leads to the record at " + std::to_string(v));
        continue;
      }
      index_keys[order_key] = v;
      reached[v] = record->total_size;
    }
    // The stack hands back the entry pushed last, so pushing in reverse makes the child in the
    // lowest slot the next one visited.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
}

// Follows forward links from the record until one is 0 or leads to no acceptable item. Items
// passed before such a break still count as reached and, outside the marker, as keywords.
void Walker::walk_chain(const Element& record) {
  if (record.back_link != 0) {
    problem(record.position + 1,
            "the record's back link is " + std::to_string(record.back_link) + ", not 0");
  }
  int32_t previous = record.position;
  int32_t next = record.forward_link;
  long items = 0;
  std::set<int32_t> on_chain;
  while (next != 0) {
    // The forward link lies behind the status byte and the back link, so a bad link in an element
    // at 1000 is reported at 1005, where it is stored.
    const int64_t link_at = int64_t{previous} + 5;
    std::string why;
    const std::optional<Element> item = image.element_at(next, &why);
    if (!item) {
      problem(link_at,
              "the forward link " + std::to_string(next) + " leads to no element: it " + why);
      break;
    }
    if (!item->is_item() || item->is_deleted() || item->back_link == 0) {
      problem(link_at, "the forward link leads to " + std::to_string(next) + ", " +
                           (item->is_deleted() ? "a deleted element" : "a record") +
                           ", not a live item");
      break;
    }
    // This comes before the item_owner test because items already passed on this chain are entered
    // there too, and a loop would otherwise be reported as a clash between records.
    if (!on_chain.insert(next).second) {
      problem(link_at, "the forward link leads back to the item at " + std::to_string(next) +
                           ": the chain loops");
      break;
    }
    if (auto owner = item_owner.find(next); owner != item_owner.end()) {
      problem(link_at, "the forward link leads to an item of the record at " +
                           std::to_string(owner->second));
      break;
    }
    if (item->back_link != previous) {
      problem(next + 1, "the item's back link " + std::to_string(item->back_link) + " should be " +
                            std::to_string(previous));
    }
    item_owner[next] = record.position;
    reached[next] = item->total_size;
    ++items;
    previous = next;
    next = item->forward_link;
  }
  if (!is_marker_key(record.data)) report.keywords += items;
}

void Walker::check_marker() {
  const auto& index_keys = keys[0];
  const IndexLayout& index = image.indexes()[0];
  const auto marker = index_keys.find(symbol_key(index, image.key_of(index, kMarkerKey)));
  // Neither a missing marker nor a marker without an item is a problem; has_marker tells the two
  // apart.
  if (marker == index_keys.end()) return;
  report.has_marker = true;
  const std::optional<Element> record = image.element_at(marker->second);
  if (!record || record->forward_link == 0) return;
  const std::optional<Element> item = image.element_at(record->forward_link);
  if (!item || !item->is_item() || item->is_deleted()) return;  // named by the chain walk
  if (!marker_item_sound(item->data)) {
    problem(item->position, "the marker's item \"" + item->data + "\" is not a bulletin number");
  }
}

void Walker::check_pieces() {
  std::set<int64_t> starts;
  for (const RecordImage::Piece& piece : image.pieces()) {
    starts.insert(piece.position);
    // Unreadable bytes are both dead and a problem, whereas an unreached node or a deleted element
    // only adds to dead_bytes.
    if (piece.kind == RecordImage::Piece::kUnreadable) {
      problem(piece.position, std::to_string(piece.size) + " bytes that form no node or element");
      report.dead_bytes += piece.size;
      continue;
    }
    if (reached.contains(piece.position)) continue;
    report.dead_bytes += piece.size;
    if (piece.kind != RecordImage::Piece::kElement) continue;
    // Read without the size word test, just as pieces() accepted it; otherwise an orphan with a
    // damaged size word would go unnamed.
    const std::optional<Element> e = image.element_at(piece.position, nullptr, false);
    if (e && !e->is_deleted()) {
      problem(piece.position, std::string("a live ") + (e->is_item() ? "item" : "record") +
                                  " that nothing leads to");
    }
  }
  for (const auto& [position, size] : reached) {
    // Root nodes lie before the first element and are not among the pieces. If pieces start at 500
    // and 540 and a link leads to 510, then 510 is in reached but not in starts.
    if (position >= image.first_element() && !starts.contains(position)) {
      problem(position, "a reachable node or element that lies inside another one");
    }
  }
}

}  // namespace

bool marker_item_sound(const std::string& text) {
  // "%6lu": digits, right-aligned with spaces in at least 6 places.
  const size_t first_digit = text.find_first_not_of(' ');
  const bool digits = first_digit != std::string::npos &&
                      text.find_first_not_of("0123456789", first_digit) == std::string::npos;
  // "    42" passes with exactly 6 characters and "1234567" because it needs no padding; "42" is
  // too short, and " 1234567" is padded although it already fills six places.
  return digits && text.size() >= 6 && (first_digit == 0 || text.size() == 6);
}

bool has_keyword_layout(const RecordImage& image) {
  if (!image.layout_ok() || !image.chains() || image.indexes().size() != 1) return false;
  const IndexLayout& index = image.indexes()[0];
  return index.alphabet == 2 && index.parts.size() == 1 && index.parts[0].length == 6 &&
         index.parts[0].offset == 0;
}

CheckReport check_image(const RecordImage& image) {
  CheckReport report;
  report.problems = image.problems();
  if (!image.layout_ok()) return report;
  if (!has_keyword_layout(image)) {
    report.problems.push_back({6, "a record file, but not laid out as the keyword file"});
    return report;
  }
  Walker walker{image, report, {}, {}, {}};
  // walk_index binds a reference to its entry in keys, so the entries must exist before the first
  // walk.
  walker.keys.resize(image.indexes().size());
  for (int i = 0; i < static_cast<int>(image.indexes().size()); ++i) walker.walk_index(i);
  // Walking chains inside this loop is possible because walk_chain changes reached, item_owner and
  // the report, but not keys.
  for (const auto& [key, position] : walker.keys[0]) {
    const std::optional<Element> record = image.element_at(position);
    if (!record) continue;
    // A wrong length is reported, yet the chain is still followed, so that its items are not taken
    // for orphans later.
    if (record->data_length != kUserKeyLength) {
      walker.problem(position, "a record of " + std::to_string(record->data_length) +
                                   " bytes; a user record has 6");
    }
    if (!is_marker_key(record->data)) ++report.users;
    walker.walk_chain(*record);
  }
  walker.check_marker();
  walker.check_pieces();
  return report;
}

}  // namespace talm::admin
