// The trie checker: a depth-first walk over every index, path in hand.
#include "recfile/checker.h"

#include <set>
#include <vector>

#include "recfile/handles.h"
#include "recfile/keys.h"

namespace rf {
namespace {

// One node on the way down, with the slot to try next. Scans start at slot 1 because slot 0 holds
// the parent link.
struct Frame {
  int32_t node;
  int next_symbol;
};

std::string where(int index, const std::vector<int>& path) {
  std::string s = "index ";
  s += std::to_string(index);
  s += " path";
  for (int p : path) {
    s += ' ';
    s += std::to_string(p);
  }
  return s;
}

// Walks one index; false with *problem set at the first breach.
bool check_index(OpenFile& f, int index, TrieCheck* out) {
  const IndexDefinition& def = f.index(index);
  const int s_count = def.slots;
  std::vector<Frame> stack{{def.root_reference(), 1}};
  std::vector<int> path;  // symbols from the root to the node on top
  std::set<int32_t> seen{def.root_reference()};
  TrieNode node;
  Key previous;
  bool have_previous = false;
  long records = 0;
  long nodes = 1;
  while (!stack.empty()) {
    Frame& top = stack.back();
    // The one node buffer is overwritten by each child, so the node is read again whenever its
    // frame is back on top.
    if (read_node(f, index, top.node, &node) != RF_OK) {
      out->problem = where(index, path) + ": node cannot be read";
      return false;
    }
    // next_symbol is 1 only on the first visit, so these checks run once per node; a root is
    // exempt from them.
    if (top.next_symbol == 1 && stack.size() > 1) {
      int first = 0;
      int count = 0;
      for (int s = 1; s < s_count; ++s) {
        if (node[static_cast<size_t>(s)] != 0 && count++ == 0) first = s;
      }
      // A positive entry is a record and a negative one a child node, so a lone entry passes only
      // when it is negative.
      if (count == 0 || (count == 1 && node[static_cast<size_t>(first)] > 0)) {
        out->problem = where(index, path) + ": non-root node holds a single record or nothing";
        return false;
      }
      if (node[0] != stack[stack.size() - 2].node) {
        out->problem = where(index, path) + ": parent link does not name the node above";
        return false;
      }
    }
    if (top.next_symbol >= s_count) {
      stack.pop_back();
      // The path is one shorter than the stack, so the root's frame has no symbol to take off.
      if (!path.empty()) path.pop_back();
      continue;
    }
    const int s = top.next_symbol++;
    const int32_t v = node[static_cast<size_t>(s)];
    if (v == 0) continue;
    if (v < 0) {
      // This also ends the walk on a link loop, which would otherwise push frames without end.
      if (!seen.insert(v).second) {
        out->problem = where(index, path) + ": a node is reached twice";
        return false;
      }
      ++nodes;
      path.push_back(s);
      stack.push_back({v, 1});
      continue;
    }
    ElementHeader header;
    std::vector<char> data;
    if (read_element_at(f, v, &header, &data) != RF_OK) {
      out->problem = where(index, path) + ": record cannot be read";
      return false;
    }
    if (header.status & (RF_STATUS_ITEM | RF_STATUS_DELETED)) {
      out->problem = where(index, path) + ": slot leads to an item or a deleted record";
      return false;
    }
    const Key key = build_key(def, data);
    // The slot is the last symbol: on path 3 7, a record in slot 2 must have a key whose first
    // three symbols are 3, 7 and 2. A key shorter than that is a breach too.
    std::vector<int> full = path;
    full.push_back(s);
    for (size_t d = 0; d < full.size(); ++d) {
      if (d >= key.size() ||
          symbol_of(def.alphabet, static_cast<unsigned char>(key[d])) != full[d]) {
        out->problem = where(index, full) + ": record's key does not lead to its slot";
        return false;
      }
    }
    // Slots are taken in ascending order, so comparing each key with the one before it is enough
    // to find an equal pair anywhere in the index.
    if (have_previous && compare_keys(def, previous, key) >= 0) {
      out->problem = where(index, full) + ": keys out of order or equal";
      return false;
    }
    previous = key;
    have_previous = true;
    ++records;
  }
  out->records.push_back(records);
  out->nodes.push_back(nodes);
  return true;
}

}  // namespace

TrieCheck check_tries(int handle) {
  TrieCheck out;
  Cursor* c = cursor_of(handle);
  if (c == nullptr) {
    out.ok = false;
    out.problem = "bad handle";
    return out;
  }
  for (int i = 0; i < c->file->index_count() && out.ok; ++i) {
    if (!check_index(*c->file, i, &out)) out.ok = false;
  }
  // Set even when a breach was found; the returned TrieCheck alone reports it.
  rf_errno = RF_OK;
  return out;
}

bool read_window_agrees(int handle) {
  const Cursor* c = cursor_of(handle);
  return c != nullptr && c->file->window.agrees_with(*c->file->file);
}

int32_t current_position(int handle) {
  const Cursor* c = cursor_of(handle);
  return c ? c->position : 0;
}

}  // namespace rf
