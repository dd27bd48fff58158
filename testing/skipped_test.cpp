// A program of one skipped test, for the test that the main fails it.
#include <gtest/gtest.h>

TEST(Skipped, Fails) { GTEST_SKIP() << "nothing to run here"; }
