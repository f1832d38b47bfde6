// The main of every test program: GoogleTest's, except that a run in which some test was skipped and none
// failed exits with 77, which ctest counts as skipped (SKIP_RETURN_CODE), so that a skip shows in its summary.

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return 77;
    return result;
}
