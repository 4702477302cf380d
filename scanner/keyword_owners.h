// KeywordOwners: every distinct keyword of a scan run and the users who hold
// each, for the fan-out of found keywords to users and the addressee
// look-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "scanner/shared_scan.h"

namespace talm {

class KeywordOwners {
 public:
  // Keyword ids follow the order in which the users' keywords first appear.
  explicit KeywordOwners(std::span<const ScanUser> users);

  const std::vector<std::string>& keywords() const { return keywords_; }
  // The keyword equal to text, byte for byte, or none.
  const std::vector<uint32_t>* owners_of(const std::string& text) const {
    auto it = ids_.find(text);
    return it == ids_.end() ? nullptr : &owners_[it->second];
  }
  // The users who hold keyword id, each once, in the users' order.
  const std::vector<uint32_t>& owners(uint32_t id) const { return owners_[id]; }
  // Whether a keyword of user can be found in upper-cased text, and how
  // many users have one.
  bool searchable(uint32_t user) const { return searchable_[user]; }
  size_t searchable_count() const { return searchable_count_; }

 private:
  std::vector<uint8_t> searchable_;
  size_t searchable_count_ = 0;
  std::unordered_map<std::string, uint32_t> ids_;
  std::vector<std::string> keywords_;
  std::vector<std::vector<uint32_t>> owners_;
};

}  // namespace talm
