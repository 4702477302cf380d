// The salvage of a damaged keyword file: every user and keyword that can
// still be reached by some route. The index walk comes first; records that
// it cannot reach are found by cutting the file into its elements; a chain
// whose forward link is broken is taken up again at the live item whose
// back link names the last item reached; items that no chain reaches go to
// the record that their back links lead to. What none of this reaches is
// reported as lost.
#pragma once

#include <vector>

#include "admin/keyword_store.h"
#include "admin/record_image.h"

namespace talm::admin {

struct SalvageReport {
  bool usable = false;             // false: the bytes are not a keyword file at all
  KeywordContents contents;        // in key order, the marker included when found
  std::vector<Problem> recovered;  // what only the other routes found
  std::vector<Problem> lost;       // what could not be kept
};

SalvageReport salvage(const std::string& bytes);

}  // namespace talm::admin
