// qvrlt-check's case table, for the binary that runs it and for those that hold other programs to it.
#pragma once

#include <string>
#include <vector>

#include "blackbox.h"

namespace qvrlt_test {

// What qvrlt-check does to a name or a detail text: every byte that is not printable becomes \xHH (no row
// holds UTF-8).
std::string shown(const std::string& text);

// Its error rows, made from qvrlt's rows that carry `.error_in` (the tables registered in this binary).
std::vector<Case> check_rows_from_qvrlt();
// Its own rows.
const std::vector<Case>& check_rows();

}  // namespace qvrlt_test
