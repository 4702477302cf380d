// The scan run: start-up, the user loop, the writing of the mail import file
// and the marker, and the exit status.
#include "scanner/scan_run.h"

#include <algorithm>
#include <memory>

#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "recfile/recfile.h"
#include "scanner/mail_import.h"
#include "scanner/report.h"
#include "scanner/shared_scan.h"

namespace talm {

std::vector<std::string> load_keywords(int handle) {
  std::vector<std::string> keywords;
  std::vector<char> item(RF_MAX_DATA);
  for (;;) {
    int n = rf_next_item(handle, item);
    if (n <= 0) break;
    keywords.emplace_back(item.data(), static_cast<size_t>(n));
  }
  return keywords;
}

void scan_users(ScanState& state) {
  // A missing marker (record or first item) is created with 0.
  if (read_marker(state.handle, state.last) == KwResult::kNotFound) create_marker(state.handle);
  state.new_last.reset();

  std::vector<ScanUser> users;
  std::vector<char> record(RF_MAX_DATA);
  rf_find_from(state.handle, record, {kMarkerKey});
  int length = rf_next(state.handle, record);
  while (rf_errno == RF_OK) {
    ScanUser user{
        callsign_of(std::string_view(record.data(), static_cast<size_t>(std::max(length, 0)))),
        load_keywords(state.handle)};
    if (!user.keywords.empty()) users.push_back(std::move(user));
    length = rf_next(state.handle, record);
  }
  if (users.empty()) return;
  if (!shared_scan(state.config, state.last, users, state.new_last, *state.spool)) {
    state.directory_failed = true;
  }
}

int run_scanner(std::ostream& console, void (*scan)(ScanState&)) {
  console << kBannerLine << kHostLine;
  console.flush();

  ScanState state;
  state.handle = rf_open(kKeywordFileName, 1, 0);
  if (state.handle == 0 && rf_errno == RF_OPEN_FAILED) {
    console << kNoKeywordsLine;
    console.flush();
    return 1;
  }

  // From here on the keyword file is closed on every path. A handle of 0 (a
  // file that exists but is no record file) makes every library call fail,
  // the close included, so such a run ends with status 1.
  auto close_keywords = [&state] { return rf_close(state.handle) > 0; };

  if (!read_host_config(state.config)) {
    close_keywords();
    return 1;
  }

  std::unique_ptr<File> mail = open_mail_import(state.config.mail_import_path);
  if (!mail) {
    close_keywords();
    return 1;
  }

  ReportSpool spool;
  state.spool = &spool;
  scan(state);

  // Nothing is appended for a run whose directory could not be read, and a
  // failed append or close leaves the marker where it was, so that the next
  // run reports the same bulletins again.
  bool written = !state.directory_failed && spool.ok() && append_mail(*mail, spool.reader());
  bool closed = mail->close();
  if (!written || !closed) {
    close_keywords();
    return 1;
  }

  store_marker(state.handle, state.new_last.value_or(state.last));
  return close_keywords() ? 0 : 1;
}

}  // namespace talm
