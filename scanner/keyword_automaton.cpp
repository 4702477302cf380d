// Building the keyword automaton (trie, fall-back links, and the table of
// next states when it is small enough) and feeding text through it.
#include "scanner/keyword_automaton.h"

#include <algorithm>
#include <array>
#include <memory>

#include "kwfile/ascii.h"

namespace talm {

namespace {

uint8_t upper(uint8_t b) { return static_cast<uint8_t>(upper_ascii(static_cast<char>(b))); }

}  // namespace

bool findable_in_text(std::string_view keyword) {
  return !keyword.empty() &&
         std::none_of(keyword.begin(), keyword.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void KeywordHits::clear() {
  found_.clear();
  if (++round_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    round_ = 1;
  }
}

bool KeywordHits::add(uint32_t id) {
  if (seen_[id] == round_) return false;
  seen_[id] = round_;
  found_.push_back(id);
  return true;
}

KeywordAutomaton::KeywordAutomaton(std::span<const std::string> keywords, size_t max_table_cells)
    : KeywordAutomaton(std::vector<std::string_view>(keywords.begin(), keywords.end()),
                       max_table_cells) {}

KeywordAutomaton::KeywordAutomaton(std::span<const std::string_view> keywords,
                                   size_t max_table_cells)
    : keyword_count_(keywords.size()) {
  // The trie, built from the keywords in byte order, so that each keyword
  // shares the nodes of its longest common beginning with the one before
  // it. Equal keywords are taken in the order of their ids. The sort goes
  // by the first eight bytes of each as one number (NUL bytes after a
  // shorter one), then puts the few keywords that share them in order by
  // all their bytes.
  std::vector<std::pair<uint64_t, uint32_t>> by_bytes;  // the head and the id
  by_bytes.reserve(keywords.size());
  size_t most_nodes = 1;
  for (size_t id = 0; id < keywords.size(); ++id) {
    // Upper-cased text holds no lower-case letter, so such a keyword is
    // never found there.
    const std::string_view k = keywords[id];
    if (!findable_in_text(k)) continue;
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i) {
      head = head << 8 | (i < k.size() ? static_cast<uint8_t>(k[i]) : 0);
    }
    by_bytes.emplace_back(head, static_cast<uint32_t>(id));
    most_nodes += k.size();
  }
  std::sort(by_bytes.begin(), by_bytes.end());
  for (auto run = by_bytes.begin(); run != by_bytes.end();) {
    auto after =
        std::find_if(run, by_bytes.end(), [&](const auto& e) { return e.first != run->first; });
    if (after - run > 1) {
      std::stable_sort(run, after, [&](const auto& a, const auto& b) {
        return keywords[a.second] < keywords[b.second];
      });
    }
    run = after;
  }

  // Each node's parent and the byte that leads to it.
  same_.assign(keywords.size(), kNone);
  bool used[256] = {};
  std::vector<uint32_t> parent(1, 0);
  std::vector<uint8_t> byte_to(1, 0);
  std::vector<uint32_t> ends(1, kNone);
  parent.reserve(most_nodes);
  byte_to.reserve(most_nodes);
  ends.reserve(most_nodes);
  std::vector<uint32_t> path(1, 0);  // the nodes of the keyword before, by depth
  std::string_view previous;
  for (const auto& [head, id] : by_bytes) {
    const std::string_view k = keywords[id];
    size_t common = 0;
    while (common < previous.size() && common < k.size() && previous[common] == k[common]) {
      ++common;
    }
    path.resize(common + 1);
    for (size_t d = common; d < k.size(); ++d) {
      const uint8_t b = static_cast<uint8_t>(k[d]);
      used[b] = true;
      path.push_back(static_cast<uint32_t>(parent.size()));
      parent.push_back(path[d]);
      byte_to.push_back(b);
      ends.push_back(kNone);
    }
    const uint32_t node = path[k.size()];
    same_[id] = ends[node];
    ends[node] = id;
    previous = k;
  }
  ends_ = std::move(ends);
  const auto nodes = static_cast<uint32_t>(parent.size());

  // The children of each node in one array. The nodes are numbered in the
  // order the keywords in byte order made them, so the children of a node
  // come in byte order.
  child_begin_.assign(nodes + 1, 0);
  for (uint32_t v = 1; v < nodes; ++v) ++child_begin_[parent[v] + 1];
  for (uint32_t n = 0; n < nodes; ++n) child_begin_[n + 1] += child_begin_[n];
  child_byte_.resize(nodes - 1);
  child_node_.resize(nodes - 1);
  {
    std::vector<uint32_t> next(child_begin_.begin(), child_begin_.end() - 1);
    for (uint32_t v = 1; v < nodes; ++v) {
      const uint32_t e = next[parent[v]]++;
      child_byte_[e] = byte_to[v];
      child_node_[e] = v;
    }
  }

  // The nodes breadth first from the root: a node's fall-back, which is
  // shallower, comes before it.
  std::vector<uint32_t> order;
  order.reserve(nodes);
  order.push_back(0);
  for (size_t head = 0; head < order.size(); ++head) {
    const uint32_t u = order[head];
    order.insert(order.end(), child_node_.begin() + child_begin_[u],
                 child_node_.begin() + child_begin_[u + 1]);
  }
  // Node v falls back to f, and its keyword-suffix link follows.
  fail_.assign(nodes, 0);
  dict_.assign(nodes, kNone);
  output_.assign(nodes, 0);
  output_[0] = ends_[0] != kNone;
  auto link = [this](uint32_t v, uint32_t f) {
    fail_[v] = f;
    dict_[v] = ends_[f] != kNone ? f : dict_[f];
    output_[v] = ends_[v] != kNone || dict_[v] != kNone;
  };

  // The table, when it is small enough: one column per byte used.
  for (int b = 0; b < 256; ++b) {
    if (used[b]) class_of_[b] = static_cast<uint8_t>(columns_++);
  }
  for (int b = 'a'; b <= 'z'; ++b) class_of_[b] = class_of_[b - 'a' + 'A'];
  const uint32_t keep = columns_++;
  const uint32_t line_end = columns_++;
  std::copy(std::begin(class_of_), std::end(class_of_), std::begin(line_class_of_));
  line_class_of_[static_cast<uint8_t>('\r')] = static_cast<uint8_t>(keep);
  line_class_of_[static_cast<uint8_t>('\n')] = static_cast<uint8_t>(line_end);
  // A node without children (it ends a keyword) gets no row: entering it
  // goes on from the row where its fall-back goes on.
  auto has_row = [this](uint32_t n) { return n == 0 || child_begin_[n] != child_begin_[n + 1]; };
  uint32_t rows = 0;
  for (uint32_t n = 0; n < nodes; ++n) rows += has_row(n);
  const size_t cells = size_t{rows} * columns_;
  if (cells > max_table_cells || cells >= kOutputBit || nodes >= kOutputBit) {
    // Without the table each fall-back is found by stepping the trie.
    for (uint32_t u : order) {
      for (uint32_t e = child_begin_[u]; e < child_begin_[u + 1]; ++e) {
        const uint8_t b = child_byte_[e];
        uint32_t f = 0;
        if (u != 0) {
          f = fail_[u];
          while (f != 0 && goto_child(f, b) == kNone) f = fail_[f];
          const uint32_t g = goto_child(f, b);
          f = g == kNone ? 0 : g;
        }
        link(child_node_[e], f);
      }
    }
    return;
  }
  // Rows in breadth-first order: the shallow states, where a text spends
  // most of its bytes, lie together. Every cell is written once: each row
  // starts as the row where its fall-back goes on, which is complete
  // before it. The fall-back of a child through byte b is where that row
  // goes on b.
  std::vector<uint32_t> node_of_row;
  node_of_row.reserve(rows);
  resume_.assign(nodes, 0);
  for (uint32_t n : order) {
    if (!has_row(n)) continue;
    resume_[n] = static_cast<uint32_t>(node_of_row.size()) * columns_;
    node_of_row.push_back(n);
  }
  table_ = std::make_unique_for_overwrite<uint32_t[]>(cells);
  table_cells_ = cells;
  for (uint32_t u : node_of_row) {
    uint32_t* row = &table_[resume_[u]];
    if (u != 0) {
      const uint32_t* fallback = &table_[resume_[fail_[u]]];
      std::copy(fallback, fallback + columns_, row);
    } else {
      std::fill(row, row + columns_, 0);
    }
    for (uint32_t e = child_begin_[u]; e < child_begin_[u + 1]; ++e) {
      const uint32_t v = child_node_[e];
      uint32_t& cell = row[class_of_[child_byte_[e]]];
      const uint32_t f = u == 0              ? 0
                         : cell & kOutputBit ? cell & ~kOutputBit
                                             : node_of_row[cell / columns_];
      link(v, f);
      if (!has_row(v)) resume_[v] = resume_[f];
      cell = output_[v] ? kOutputBit | v : resume_[v];
    }
    // Its keywords were found when the state was entered.
    row[keep] = resume_[u];
    row[line_end] = 0;
  }
}

size_t KeywordAutomaton::memory_bytes() const {
  return child_begin_.size() * 4 + child_byte_.size() + child_node_.size() * 4 + fail_.size() * 4 +
         dict_.size() * 4 + ends_.size() * 4 + same_.size() * 4 + output_.size() +
         table_cells_ * 4 + resume_.size() * 4;
}

uint32_t KeywordAutomaton::goto_child(uint32_t node, uint8_t byte) const {
  auto first = child_byte_.begin() + child_begin_[node];
  auto last = child_byte_.begin() + child_begin_[node + 1];
  auto it = std::lower_bound(first, last, byte);
  if (it == last || *it != byte) return kNone;
  return child_node_[static_cast<size_t>(it - child_byte_.begin())];
}

void KeywordAutomaton::report(uint32_t node, KeywordHits& hits) const {
  for (uint32_t n = ends_[node] != kNone ? node : dict_[node]; n != kNone; n = dict_[n]) {
    // A keyword found before was found with all its suffixes.
    if (!hits.add(ends_[n])) return;
    for (uint32_t same = same_[ends_[n]]; same != kNone; same = same_[same]) hits.add(same);
  }
}

KeywordAutomaton::State KeywordAutomaton::feed(State state, std::string_view bytes,
                                               KeywordHits& hits) const {
  return uses_table() ? feed_table(state, bytes, class_of_, hits)
                      : feed_trie(state, bytes, false, hits);
}

KeywordAutomaton::State KeywordAutomaton::feed_lines(State state, std::string_view bytes,
                                                     KeywordHits& hits) const {
  if (!uses_table()) return feed_trie(state, bytes, true, hits);
  // Four parts, each but the first from the start of a line near a
  // quarter of the text: their walks run side by side.
  constexpr size_t kPartsFrom = 512;
  constexpr size_t kParts = 4;
  if (bytes.size() < kPartsFrom) return feed_table(state, bytes, line_class_of_, hits);
  std::array<std::string_view, kParts> parts;
  size_t from = 0;
  for (size_t k = 1; k < kParts; ++k) {
    size_t cut = bytes.find('\n', std::max(from, bytes.size() * k / kParts));
    if (cut == std::string_view::npos || cut + 1 >= bytes.size()) {
      return feed_table(state, bytes, line_class_of_, hits);
    }
    parts[k - 1] = bytes.substr(from, cut + 1 - from);
    from = cut + 1;
  }
  parts[kParts - 1] = bytes.substr(from);
  std::array<State, kParts> states = {state, start(), start(), start()};
  feed_table_parts(states, parts, hits);
  return states[kParts - 1];
}

KeywordAutomaton::State KeywordAutomaton::feed_table(State state, std::string_view bytes,
                                                     const uint8_t* classes,
                                                     KeywordHits& hits) const {
  const uint32_t* table = table_.get();
  for (char c : bytes) {
    state = table[state + classes[static_cast<uint8_t>(c)]];
    if (state & kOutputBit) {
      const uint32_t node = state & ~kOutputBit;
      report(node, hits);
      state = resume_[node];
    }
  }
  return state;
}

void KeywordAutomaton::feed_table_parts(std::array<State, 4>& states,
                                        const std::array<std::string_view, 4>& parts,
                                        KeywordHits& hits) const {
  const uint32_t* table = table_.get();
  const uint8_t* classes = line_class_of_;
  size_t common = parts[0].size();
  for (std::string_view part : parts) common = std::min(common, part.size());
  State a = states[0], b = states[1], c = states[2], d = states[3];
  auto found = [&](State& x) {
    if (x & kOutputBit) {
      const uint32_t node = x & ~kOutputBit;
      report(node, hits);
      x = resume_[node];
    }
  };
  // Local pointers: the loop need not load them again after a report.
  const auto* p0 = reinterpret_cast<const uint8_t*>(parts[0].data());
  const auto* p1 = reinterpret_cast<const uint8_t*>(parts[1].data());
  const auto* p2 = reinterpret_cast<const uint8_t*>(parts[2].data());
  const auto* p3 = reinterpret_cast<const uint8_t*>(parts[3].data());
  for (size_t i = 0; i < common; ++i) {
    a = table[a + classes[p0[i]]];
    b = table[b + classes[p1[i]]];
    c = table[c + classes[p2[i]]];
    d = table[d + classes[p3[i]]];
    if ((a | b | c | d) & kOutputBit) {
      found(a);
      found(b);
      found(c);
      found(d);
    }
  }
  states = {a, b, c, d};
  for (size_t k = 0; k < parts.size(); ++k) {
    states[k] = feed_table(states[k], parts[k].substr(common), classes, hits);
  }
}

KeywordAutomaton::State KeywordAutomaton::feed_trie(State state, std::string_view bytes, bool lines,
                                                    KeywordHits& hits) const {
  for (char c : bytes) {
    if (lines && c == '\r') continue;
    if (lines && c == '\n') {
      state = 0;
      continue;
    }
    uint8_t b = upper(static_cast<uint8_t>(c));
    uint32_t next = goto_child(state, b);
    while (next == kNone && state != 0) {
      state = fail_[state];
      next = goto_child(state, b);
    }
    state = next == kNone ? 0 : next;
    if (output_[state]) report(state, hits);
  }
  return state;
}

}  // namespace talm
