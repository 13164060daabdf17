// Widget tests run on the toolkit's offscreen platform unless told to use
// another, with the layer's application object set up as the start-up code
// would.

#include "forms/TApplication.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// What ctest takes as "skipped" (its SKIP_RETURN_CODE for these tests): a
// skip must never read as a pass, and CI fails on one it does not expect.
constexpr int SkippedExitCode = 77;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    Application = new TApplication;
    int result = RUN_ALL_TESTS();
    delete Application;
    Application = nullptr;
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    // A filter that matches nothing, after a suite was renamed, would
    // otherwise pass without running a single test. Listing the tests runs
    // none and is no fault.
    if (result == 0 && run.test_to_run_count() == 0 && !GTEST_FLAG_GET(list_tests)) {
        std::cerr << "FAIL: no test matches the filter \"" << GTEST_FLAG_GET(filter) << "\"\n";
        result = 1;
    }
    // A failure is a failure even where another test skipped.
    if (result == 0 && run.skipped_test_count() > 0) {
        std::cerr << "SKIPPED: " << run.skipped_test_count() << " of " << run.test_to_run_count()
                  << " tests did not run here\n";
        result = SkippedExitCode;
    }
    return result;
}
