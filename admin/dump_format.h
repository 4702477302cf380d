// The two forms of TALMADM's dump: plain text, one line a user, for reading
// and grep; and JSON lines, one object a user, for scripts.
#pragma once

#include <string>

#include "admin/keyword_store.h"

namespace talm::admin {

// "marker N" (or "marker none"), then "user CALL KEYWORD ..." for every
// user in key order. Bytes outside the printable ASCII range, and the
// backslash, are written as \xHH so that every line stays one line.
std::string dump_text(const KeywordContents& contents);

// {"marker":N} (or null), then {"user":"CALL","keywords":["...",...]} for
// every user in key order. Every byte outside printable ASCII is escaped as
// \u00HH, so the output is plain ASCII.
std::string dump_json(const KeywordContents& contents);

}  // namespace talm::admin
