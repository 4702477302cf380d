// The shared scan's walk, its fan-out of found keywords to users, and the
// writing of the report messages.
#include "scanner/shared_scan.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "platform/env.h"
#include "platform/text.h"
#include "scanner/dir_record.h"
#include "scanner/directory_walk.h"
#include "scanner/keyword_automaton.h"
#include "scanner/keyword_match.h"
#include "scanner/keyword_owners.h"
#include "scanner/message_search.h"
#include "scanner/ordered_work.h"
#include "scanner/report.h"
#include "scanner/search_pool.h"

namespace talm {

namespace {

// A matching bulletin's table line, with the subject as stored (for users
// whose addressee test matched) and upper-cased (for the others), each made
// only when a user needs it: where it lies in the text of all lines.
struct MatchLines {
  struct Span {
    size_t at = 0;
    size_t length = 0;  // 0: not made
  };
  Span as_stored;
  Span upper_cased;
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
  // The report lines are made with ends, the line ends of the spool they
  // go to.
  SharedWalk(const HostConfig& config, std::span<const ScanUser> users, unsigned threads,
             TextLineEnds ends)
      : config_(config),
        ends_(ends),
        owners_(users),
        automaton_(owners_.keywords()),
        hits_(owners_.keywords().size()),
        pool_(std::make_unique<SearchPool>(automaton_, threads)),
        matches_(users.size()) {}

  // Tests one eligible bulletin for every user. Its message file is
  // searched while later bulletins are walked; the bulletin is finished
  // once its result is in, in directory order.
  void test(DirRecord& record) {
    Pending& bulletin = pending_.emplace_back();
    hits_.clear();
    automaton_.feed(KeywordAutomaton::start(), record.subject, hits_);
    bulletin.subject_found = hits_.found();
    // The message file is read only when it can still match a user.
    match_without_text(record, bulletin.subject_found);
    size_t searchable_matched = 0;
    for (uint32_t u : matches_.users()) searchable_matched += owners_.searchable(u);
    bulletin.searched = searchable_matched < owners_.searchable_count();
    if (bulletin.searched) pool_->submit(message_file_path(config_.mail_prefix, record.number));
    bulletin.record = std::move(record);
    if (pending_.size() >= SearchPool::kInFlight) finish_oldest();
  }

  // Finishes every bulletin still waiting for its text. The search
  // threads are given back, for the reports to be built on.
  void finish() {
    while (!pending_.empty()) finish_oldest();
    pool_.reset();
  }

  // Returns the number of messages written. The messages are built on up
  // to threads threads, a block of users each, while the blocks already
  // built are written in the order of users.
  uint64_t write_reports(std::span<const ScanUser> users, ReportSpool& spool,
                         const ReportShape& shape, unsigned threads) const {
    // Each user's lines, in directory order: the pairs sorted by user, the
    // order of pairs of one user kept.
    std::vector<size_t> first(users.size() + 1, 0);
    for (uint64_t pair : pairs_) ++first[(pair >> 32) + 1];
    for (size_t u = 0; u < users.size(); ++u) first[u + 1] += first[u];
    std::vector<uint32_t> by_user(pairs_.size());
    {
      std::vector<size_t> next(first.begin(), first.end() - 1);
      for (uint64_t pair : pairs_) by_user[next[pair >> 32]++] = static_cast<uint32_t>(pair);
    }
    // Blocks of users with about kBlockLines lines between them, counting
    // the lines that open and close each message.
    std::vector<size_t> block_start = {0};
    uint64_t written = 0;
    for (size_t u = 0; u < users.size(); ++u) {
      const size_t b = block_start.back();
      if (first[u] - first[b] + (u - b) * kMessageLines >= kBlockLines) block_start.push_back(u);
      if (!shape.skip_empty || first[u + 1] > first[u]) ++written;
    }
    block_start.push_back(users.size());

    // The text has the spool's own line ends from here on: the table lines
    // were made with them, and the rest gets them on many threads, rather
    // than in the spool, on one.
    const std::string closing = with_line_ends(report_closing());
    auto make = [&](size_t block, std::string& text) {
      // Room for the whole block at once: its opening lines take at most
      // kOpeningBytes and the callsign of the BBS.
      size_t room = 0;
      for (size_t u = block_start[block]; u < block_start[block + 1]; ++u) {
        room += kOpeningBytes + config_.bbs_call.size() + closing.size();
        for (size_t i = first[u]; i < first[u + 1]; ++i) {
          room += span_of(by_user[i]).length;
        }
      }
      text.reserve(room);
      for (size_t u = block_start[block]; u < block_start[block + 1]; ++u) {
        const std::span<const uint32_t> lines(by_user.data() + first[u], first[u + 1] - first[u]);
        if (shape.skip_empty && lines.empty()) continue;
        add_with_line_ends(report_opening(users[u].callsign, config_.bbs_call, !lines.empty()),
                           text);
        const uint64_t shown =
            std::min<uint64_t>(lines.size(), shape.max_lines.value_or(UINT64_MAX));
        for (uint64_t i = 0; i < shown; ++i) {
          const MatchLines::Span& span = span_of(lines[i]);
          text.append(line_text_, span.at, span.length);
        }
        if (shown < lines.size()) add_with_line_ends(report_more_line(lines.size() - shown), text);
        text.append(closing);
      }
    };
    auto take = [&spool](size_t, std::string& text) { spool.write_taking(text); };
    run_in_order(block_start.size() - 1, threads, 2 * threads + 2, make, take);
    return written;
  }

 private:
  // Lines of report tables in one block of users built together.
  static constexpr size_t kBlockLines = 4096;
  // Lines of a message besides its table: its opening and closing.
  static constexpr size_t kMessageLines = 6;
  // The most bytes of a message's opening lines besides the callsign of
  // the BBS, and of the line that ends a table cut short.
  static constexpr size_t kOpeningBytes = 192;

  // Where a user's table line lies in line_text_: entry is the index into
  // lines_ << 1, and 1 for the subject as stored.
  const MatchLines::Span& span_of(uint32_t entry) const {
    const MatchLines& line = lines_[entry >> 1];
    return entry & 1 ? line.as_stored : line.upper_cased;
  }

  // Adds text made with "\n" line ends to out, with this walk's line ends.
  void add_with_line_ends(std::string_view text, std::string& out) const {
    if (ends_ == TextLineEnds::kCrLf) {
      append_dos_line_ends(text, out);
    } else {
      out.append(text);
    }
  }
  std::string with_line_ends(std::string_view text) const {
    std::string out;
    add_with_line_ends(text, out);
    return out;
  }

  // A bulletin walked whose message file may still be under search.
  struct Pending {
    DirRecord record;
    std::vector<uint32_t> subject_found;  // keywords in its subject
    bool searched = false;                // its message file was submitted
  };

  // The users that record matches by its addressee, then by the keywords
  // found in its subject.
  void match_without_text(const DirRecord& record, const std::vector<uint32_t>& subject_found) {
    matches_.next_bulletin();
    for (uint32_t u : owners_.owners_of(record.to)) matches_.add(u, true);
    add_found(subject_found);
  }

  void add_found(const std::vector<uint32_t>& found) {
    for (uint32_t id : found) {
      for (uint32_t u : owners_.owners(id)) matches_.add(u, false);
    }
  }

  void finish_oldest() {
    Pending bulletin = std::move(pending_.front());
    pending_.pop_front();
    match_without_text(bulletin.record, bulletin.subject_found);
    if (bulletin.searched) add_found(pool_->next());
    if (matches_.users().empty()) return;

    const DirRecord& record = bulletin.record;
    const uint32_t line = static_cast<uint32_t>(lines_.size());
    MatchLines& text = lines_.emplace_back();
    for (uint32_t u : matches_.users()) {
      const bool as_stored = matches_.by_addressee(u);
      MatchLines::Span& wanted = as_stored ? text.as_stored : text.upper_cased;
      if (wanted.length == 0) {
        DirRecord shown = record;
        if (!as_stored) upper_case(shown.subject);
        // Each line is made once, with its line ends, for all its users.
        const size_t at = line_text_.size();
        add_with_line_ends(report_line(shown), line_text_);
        wanted = {at, line_text_.size() - at};
      }
      pairs_.push_back(uint64_t{u} << 32 | line << 1 | (as_stored ? 1 : 0));
    }
  }

  const HostConfig& config_;
  const TextLineEnds ends_;
  KeywordOwners owners_;
  KeywordAutomaton automaton_;
  KeywordHits hits_;
  std::unique_ptr<SearchPool> pool_;  // until the walk is finished
  std::deque<Pending> pending_;
  BulletinMatches matches_;
  std::vector<MatchLines> lines_;
  std::string line_text_;  // every line made, one after the other
  // Each user's match of a bulletin, in directory order: the user << 32,
  // the index into lines_ << 1, and 1 for the subject as stored.
  std::vector<uint64_t> pairs_;
};

}  // namespace

bool shared_scan(const HostConfig& config, uint32_t last, std::span<const ScanUser> users,
                 std::optional<uint32_t>& new_last, ReportSpool& spool, const ReportShape& shape,
                 ScanCounts* counts, std::optional<unsigned> threads) {
  std::unique_ptr<File> dir = env().open(config.dirmes_path, Access::kRead, nullptr);
  if (!dir) return false;
  const unsigned helpers = threads.value_or(search_threads());
  SharedWalk walk(config, users, helpers, spool.line_ends());
  uint64_t examined = 0;
  walk_new_bulletins(*dir, last, new_last, [&walk, &examined](DirRecord& record) {
    ++examined;
    walk.test(record);
  });
  dir->close();
  walk.finish();
  const uint64_t reports = walk.write_reports(users, spool, shape, helpers);
  if (counts) *counts = {reports, examined};
  return true;
}

}  // namespace talm
