// The users of an open keyword file: finding or adding a caller's record,
// reading, adding and deleting the caller's keywords, and the walk over the
// user records in key order. Each operation takes the record file handle of
// the open keyword file (KeywordFile::handle) and works on its current
// element, as the record file library does. Each of them also returns
// kNoMemory when the library could not get the memory it needed.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kwfile/result.h"

namespace talm {

// A buffer for one element: it holds the longest record or item that the
// library can store, so that records and items written by other means still
// arrive whole.
std::vector<char> element_buffer();

// Makes the user record of key (6 bytes, see user_key) the current record,
// adding it with no items when it is missing; the next next_keyword then
// delivers its first keyword. Returns kOk, or kWriteError when the record
// was neither found nor could be added; *added tells whether it was added.
KwResult find_or_add_user(int handle, std::string_view key, bool* added = nullptr);

// Makes the user record of key current. Returns kOk, kNotFound or
// kReadError.
KwResult find_user(int handle, std::string_view key);

// Moves to the item after the current element and delivers its bytes (a
// view into buffer). Returns kOk, kEnd after the last item (the current
// element stays), or kReadError at an item that cannot be read.
KwResult next_keyword(int handle, std::span<char> buffer, std::string_view& item);

// The items from the current element on, each whole, in chain order.
// Returns kOk, or kReadError with the items before the unreadable one.
KwResult user_keywords(int handle, std::vector<std::string>& keywords);

// Links the item for word (its first 16 bytes) in right after the current
// element, and makes it current. Returns kOk or kWriteError.
KwResult add_keyword_item(int handle, std::string_view word);

// Deletes the current item, which stays current; the record and its other
// items stay as they were. Returns kOk or kWriteError.
KwResult delete_current_item(int handle);

// The walk over the users in key order, each delivered as its record's bytes
// and made current, so that its keywords follow with next_keyword. Each
// returns kOk, kEnd when there is no further record (the end of the index,
// told apart from a read error), or kReadError.
//
// The first user whose key orders after the marker's; users before the
// marker (a callsign that begins with 0) are passed over, like the marker.
KwResult first_user_after_marker(int handle, std::string& record);
// The first record in key order, the marker included (is_marker_key).
KwResult first_record(int handle, std::string& record);
// The record after the current one in key order.
KwResult next_record(int handle, std::string& record);

// The same walk and keyword reads through one element buffer for all of
// them, as a walk over every user of the file makes them: each operation
// does what the function of the same name does.
class UserWalk {
 public:
  explicit UserWalk(int handle);

  KwResult first_user_after_marker(std::string& record);
  KwResult first_record(std::string& record);
  KwResult next_record(std::string& record);
  // Like user_keywords; keywords gets exactly the room its items take.
  KwResult user_keywords(std::vector<std::string>& keywords);

 private:
  std::span<char> buffer();

  int handle_;
  std::unique_ptr<char[]> buffer_;
  // The items of the latest user_keywords, whose strings keep their room.
  std::vector<std::string> items_;
};

}  // namespace talm
