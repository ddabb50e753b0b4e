// Runs qvrlt-check's case table: the rows made from qvrlt's, then its own.
#include "check_table.h"

namespace {

using qvrlt_test::case_name;

class AsQvrlt : public qvrlt_test::CaseTest {};
TEST_P(AsQvrlt, Case) { qvrlt_test::run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(, AsQvrlt, testing::ValuesIn(qvrlt_test::check_rows_from_qvrlt()), case_name);

class Check : public qvrlt_test::CaseTest {};
TEST_P(Check, Case) { qvrlt_test::run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(, Check, testing::ValuesIn(qvrlt_test::check_rows()), case_name);

}  // namespace
