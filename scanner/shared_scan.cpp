// The shared scan's walk, its fan-out of found keywords to users, and the
// writing of the report messages.
#include "scanner/shared_scan.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/env.h"
#include "scanner/dir_record.h"
#include "scanner/directory_walk.h"
#include "scanner/keyword_automaton.h"
#include "scanner/keyword_match.h"
#include "scanner/message_search.h"
#include "scanner/report.h"

namespace talm {

namespace {

// Every distinct keyword of the run, and the users who hold each.
class KeywordOwners {
 public:
  explicit KeywordOwners(std::span<const ScanUser> users) {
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

  const std::vector<std::string>& keywords() const { return keywords_; }
  // The keyword equal to text, byte for byte, or none.
  const std::vector<uint32_t>* owners_of(const std::string& text) const {
    auto it = ids_.find(text);
    return it == ids_.end() ? nullptr : &owners_[it->second];
  }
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

// A matching bulletin's table line, with the subject as stored (for users
// whose addressee test matched) and upper-cased (for the others), each made
// only when a user needs it.
struct MatchLines {
  std::string as_stored;
  std::string upper_cased;
};

// The users that one bulletin matches, and how.
class BulletinMatches {
 public:
  explicit BulletinMatches(size_t users) : round_of_(users, 0), by_addressee_(users, 0) {}

  void next_bulletin() {
    ++round_;
    matched_.clear();
  }
  void add(uint32_t user, bool by_addressee) {
    if (round_of_[user] == round_) return;
    round_of_[user] = round_;
    by_addressee_[user] = by_addressee;
    matched_.push_back(user);
  }
  bool by_addressee(uint32_t user) const { return by_addressee_[user]; }
  const std::vector<uint32_t>& users() const { return matched_; }

 private:
  std::vector<uint64_t> round_of_;
  std::vector<uint8_t> by_addressee_;
  uint64_t round_ = 0;
  std::vector<uint32_t> matched_;
};

class SharedWalk {
 public:
  SharedWalk(const HostConfig& config, std::span<const ScanUser> users)
      : config_(config),
        owners_(users),
        automaton_(owners_.keywords()),
        hits_(owners_.keywords().size()),
        search_(automaton_),
        matches_(users.size()),
        lines_of_user_(users.size()) {}

  // Tests one eligible bulletin for every user.
  void test(DirRecord& record) {
    matches_.next_bulletin();
    if (const std::vector<uint32_t>* owners = owners_.owners_of(record.to)) {
      for (uint32_t u : *owners) matches_.add(u, true);
    }
    hits_.clear();
    automaton_.feed(KeywordAutomaton::start(), record.subject, hits_);
    add_found(0);
    // The message file is read only when it can still match a user.
    size_t searchable_matched = 0;
    for (uint32_t u : matches_.users()) searchable_matched += owners_.searchable(u);
    if (searchable_matched < owners_.searchable_count()) {
      const size_t in_subject = hits_.found().size();
      search_.search_file(message_file_path(config_.mail_prefix, record.number), hits_);
      add_found(in_subject);
    }
    if (matches_.users().empty()) return;

    const uint32_t line = static_cast<uint32_t>(lines_.size());
    MatchLines& text = lines_.emplace_back();
    for (uint32_t u : matches_.users()) {
      const bool as_stored = matches_.by_addressee(u);
      std::string& wanted = as_stored ? text.as_stored : text.upper_cased;
      if (wanted.empty()) {
        DirRecord shown = record;
        if (!as_stored) upper_case(shown.subject);
        wanted = report_line(shown);
      }
      lines_of_user_[u].push_back(line << 1 | (as_stored ? 1 : 0));
    }
  }

  // The users of the keywords found, from the from-th on.
  void add_found(size_t from) {
    const std::vector<uint32_t>& found = hits_.found();
    for (size_t i = from; i < found.size(); ++i) {
      for (uint32_t u : owners_.owners(found[i])) matches_.add(u, false);
    }
  }

  // Returns the number of messages written.
  uint64_t write_reports(std::span<const ScanUser> users, ReportSpool& spool,
                         const ReportShape& shape) const {
    uint64_t written = 0;
    for (size_t u = 0; u < users.size(); ++u) {
      const std::vector<uint32_t>& lines = lines_of_user_[u];
      if (shape.skip_empty && lines.empty()) continue;
      spool.write(report_opening(users[u].callsign, config_.bbs_call, !lines.empty()));
      const uint64_t shown = std::min<uint64_t>(lines.size(), shape.max_lines.value_or(UINT64_MAX));
      for (uint64_t i = 0; i < shown; ++i) {
        const MatchLines& text = lines_[lines[i] >> 1];
        spool.write(lines[i] & 1 ? text.as_stored : text.upper_cased);
      }
      if (shown < lines.size()) spool.write(report_more_line(lines.size() - shown));
      spool.write(report_closing());
      ++written;
    }
    return written;
  }

 private:
  const HostConfig& config_;
  KeywordOwners owners_;
  KeywordAutomaton automaton_;
  KeywordHits hits_;
  MessageSearch search_;
  BulletinMatches matches_;
  std::vector<MatchLines> lines_;
  // Per user, the table lines of the bulletins it matched, in directory
  // order: index into lines_ << 1, and 1 for the subject as stored.
  std::vector<std::vector<uint32_t>> lines_of_user_;
};

}  // namespace

bool shared_scan(const HostConfig& config, uint32_t last, std::span<const ScanUser> users,
                 std::optional<uint32_t>& new_last, ReportSpool& spool, const ReportShape& shape,
                 ScanCounts* counts) {
  std::unique_ptr<File> dir = env().open(config.dirmes_path, Access::kRead, nullptr);
  if (!dir) return false;
  SharedWalk walk(config, users);
  uint64_t examined = 0;
  walk_new_bulletins(*dir, last, new_last, [&walk, &examined](DirRecord& record) {
    ++examined;
    walk.test(record);
  });
  dir->close();
  const uint64_t reports = walk.write_reports(users, spool, shape);
  if (counts) *counts = {reports, examined};
  return true;
}

}  // namespace talm
