// The main of every unit test program: GoogleTest's own, but a skipped test
// fails. A test that cannot run here has shown nothing, and ctest counts
// GoogleTest's skip as no failure, so the test command would stay green.
#include <gtest/gtest.h>

namespace {

class SkippedFails : public testing::EmptyTestEventListener {
  // Ends are told to the listeners in reverse: this one comes before the
  // printer, which then reports the test as failed, not as skipped.
  void OnTestEnd(const testing::TestInfo& test) override {
    if (test.result()->Skipped()) ADD_FAILURE() << "a skipped test fails: it ran nothing";
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new SkippedFails);
  return RUN_ALL_TESTS();
}
