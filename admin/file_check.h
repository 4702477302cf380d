// The check of a whole keyword file from its bytes: header and descriptors,
// every trie against its invariants and every record's key path, every
// item chain's links and statuses, the marker, and that every reachable
// position lies inside the file on a node or element of its own. It also
// counts what is live and what is dead, for the compact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/record_image.h"

namespace talm::admin {

struct CheckReport {
  std::vector<Problem> problems;  // in the order found
  long users = 0;                 // user records reached (the marker not counted)
  long keywords = 0;              // items reached in user records
  bool has_marker = false;
  int64_t dead_bytes = 0;  // bytes after the root nodes that nothing reaches

  bool sound() const { return problems.empty(); }
};

// The record file layout of the keyword file: item chains and one index of
// letters and digits over the record's 6 bytes.
bool has_keyword_layout(const RecordImage& image);

// Whether a marker item is a number as the scanner writes it ("%6lu").
bool marker_item_sound(const std::string& text);

// Checks image. Never changes anything.
CheckReport check_image(const RecordImage& image);

}  // namespace talm::admin
