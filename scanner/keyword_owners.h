// KeywordOwners: every distinct keyword of a scan run and the users who hold
// each, for the fan-out of found keywords to users and the addressee
// look-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/shared_scan.h"

namespace talm {

class KeywordOwners {
 public:
  // Keyword ids follow the order in which the users' keywords first appear.
  explicit KeywordOwners(std::span<const ScanUser> users);

  // The distinct keywords, by id.
  std::span<const std::string_view> keywords() const { return keywords_; }
  // The owners of the keyword equal to text, byte for byte; none when no
  // user holds it.
  std::span<const uint32_t> owners_of(std::string_view text) const;
  // The users who hold keyword id, each once, in the users' order.
  std::span<const uint32_t> owners(uint32_t id) const {
    return std::span<const uint32_t>(owners_).subspan(first_owner_[id],
                                                      first_owner_[id + 1] - first_owner_[id]);
  }
  // Whether a keyword of user can be found in upper-cased text, and how
  // many users have one.
  bool searchable(uint32_t user) const { return searchable_[user]; }
  size_t searchable_count() const { return searchable_count_; }

 private:
  // The id of keyword, whose hash is hash, adding it when it is new.
  uint32_t id_of(std::string_view keyword, uint64_t hash);
  // The slot of keyword in slots_: the one that holds it, or the empty one
  // where it belongs.
  size_t slot_of(std::string_view keyword, uint64_t hash) const;
  std::string_view bytes_of(uint32_t id) const {
    return std::string_view(bytes_).substr(first_byte_[id], first_byte_[id + 1] - first_byte_[id]);
  }
  void grow();

  std::vector<uint8_t> searchable_;
  size_t searchable_count_ = 0;
  // The bytes of the distinct keywords one after the other, keyword id
  // from first_byte_[id] to first_byte_[id + 1]; keywords_ are views of
  // them.
  std::string bytes_;
  std::vector<size_t> first_byte_;
  std::vector<std::string_view> keywords_;
  // The distinct keywords, open addressed by the hash of their bytes: each
  // slot holds the id + 1 (0 for an empty slot) and the hash's upper half.
  struct Slot {
    uint32_t id_plus_one = 0;
    uint32_t hash = 0;
  };
  std::vector<Slot> slots_;
  // The owners of keyword id are owners_[first_owner_[id]] up to
  // owners_[first_owner_[id + 1]].
  std::vector<uint32_t> first_owner_;
  std::vector<uint32_t> owners_;
};

}  // namespace talm
