// The table of a run's keywords and their owners.
#include "scanner/keyword_owners.h"

#include <cstring>

#include "scanner/keyword_automaton.h"

namespace talm {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr size_t kFirstSlots = 1024;

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

uint64_t load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

uint64_t load32(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// A hash of bytes of any length, eight at a time, the last eight
// overlapping those before them. Up to eight bytes, it tells every two
// texts of one length apart.
uint64_t hash_of(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t h = n * 0x9e3779b97f4a7c15ull;
  if (n > 8) {
    for (size_t at = 0; at + 8 < n; at += 8) h = mix(h ^ load64(p + at));
    return mix(h ^ load64(p + n - 8));
  }
  if (n >= 4) return mix(h ^ (load32(p) << 32 | load32(p + n - 4)));
  if (n > 0) {
    const auto byte = [p](size_t at) { return uint64_t{static_cast<uint8_t>(p[at])}; };
    return mix(h ^ (byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1)));
  }
  return mix(h);
}

}  // namespace

KeywordOwners::KeywordOwners(std::span<const ScanUser> users)
    : first_byte_(1, 0), slots_(kFirstSlots) {
  size_t held = 0;
  for (const ScanUser& user : users) held += user.keywords.size();
  // First the id of every keyword held, kNone where its user held it
  // before, and how many users hold each id.
  std::vector<uint32_t> held_ids;
  held_ids.reserve(held);
  std::vector<uint32_t> holders;
  std::vector<uint32_t> last_holder;  // the latest user to hold each id, + 1
  std::vector<uint8_t> findable;
  searchable_.reserve(users.size());
  for (uint32_t u = 0; u < users.size(); ++u) {
    bool searchable = false;
    for (const std::string& k : users[u].keywords) {
      const uint32_t id = id_of(k, hash_of(k));
      if (id == holders.size()) {
        holders.push_back(0);
        last_holder.push_back(0);
        findable.push_back(findable_in_text(k));
      }
      searchable = searchable || findable[id];
      if (last_holder[id] == u + 1) {
        held_ids.push_back(kNone);
        continue;
      }
      last_holder[id] = u + 1;
      ++holders[id];
      held_ids.push_back(id);
    }
    searchable_.push_back(searchable);
    searchable_count_ += searchable;
  }

  keywords_.reserve(holders.size());
  for (uint32_t id = 0; id < holders.size(); ++id) keywords_.push_back(bytes_of(id));

  // Then the owners of each id in one array, in the users' order.
  first_owner_.resize(holders.size() + 1);
  first_owner_[0] = 0;
  for (size_t id = 0; id < holders.size(); ++id) {
    first_owner_[id + 1] = first_owner_[id] + holders[id];
    holders[id] = first_owner_[id];  // from here on: where its next owner goes
  }
  owners_.resize(first_owner_.back());
  size_t at = 0;
  for (uint32_t u = 0; u < users.size(); ++u) {
    for (size_t n = users[u].keywords.size(); n > 0; --n) {
      const uint32_t id = held_ids[at++];
      if (id != kNone) owners_[holders[id]++] = u;
    }
  }
}

std::span<const uint32_t> KeywordOwners::owners_of(std::string_view text) const {
  const Slot& slot = slots_[slot_of(text, hash_of(text))];
  if (slot.id_plus_one == 0) return {};
  return owners(slot.id_plus_one - 1);
}

uint32_t KeywordOwners::id_of(std::string_view keyword, uint64_t hash) {
  size_t at = slot_of(keyword, hash);
  if (slots_[at].id_plus_one != 0) return slots_[at].id_plus_one - 1;
  // At most half the slots are taken, so that a search meets an empty one
  // soon.
  const auto id = static_cast<uint32_t>(first_byte_.size() - 1);
  if ((id + 1) * size_t{2} > slots_.size()) {
    grow();
    at = slot_of(keyword, hash);
  }
  bytes_.append(keyword);
  first_byte_.push_back(bytes_.size());
  slots_[at] = {id + 1, static_cast<uint32_t>(hash)};
  return id;
}

size_t KeywordOwners::slot_of(std::string_view keyword, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const auto short_hash = static_cast<uint32_t>(hash);
  for (size_t at = short_hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id_plus_one == 0) return at;
    if (slot.hash == short_hash && bytes_of(slot.id_plus_one - 1) == keyword) return at;
  }
}

void KeywordOwners::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id_plus_one == 0) continue;
    size_t at = slot.hash & mask;
    while (slots_[at].id_plus_one != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace talm
