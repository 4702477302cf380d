// The table of a run's keywords and their owners.
#include "scanner/keyword_owners.h"

#include <algorithm>

#include "scanner/keyword_automaton.h"

namespace talm {

KeywordOwners::KeywordOwners(std::span<const ScanUser> users) {
  // Room for every keyword at once: the table never grows on the way.
  size_t held = 0;
  for (const ScanUser& user : users) held += user.keywords.size();
  ids_.reserve(held);
  searchable_.reserve(users.size());
  for (uint32_t u = 0; u < users.size(); ++u) {
    searchable_.push_back(std::any_of(users[u].keywords.begin(), users[u].keywords.end(),
                                      [](const std::string& k) { return findable_in_text(k); }));
    searchable_count_ += searchable_.back();
    for (const std::string& k : users[u].keywords) {
      auto [it, added] = ids_.try_emplace(k, static_cast<uint32_t>(keywords_.size()));
      if (added) {
        keywords_.push_back(k);
        owners_.emplace_back();
      }
      std::vector<uint32_t>& owners = owners_[it->second];
      if (owners.empty() || owners.back() != u) owners.push_back(u);
    }
  }
}

}  // namespace talm
