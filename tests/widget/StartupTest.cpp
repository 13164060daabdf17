#include "FormFixture.h"

#include "forms/EntryPoint.h"
#include "forms/TTimer.h"

namespace {

// With no timer to be had, building the form fails inside CreateForm: the
// entry routine reports the error once and returns 0 without running.
TEST(EntryRoutine, AnErrorEscapingStartUpIsReportedOnceAndEndsWithZero)
{
    forms::detail::TestAccess::SetTimerCreationFails(true);
    int result = -1;
    int reports = 0;
    const auto report = DismissReport(
        [&] {
            char noArguments[] = "";
            result = WinMain(nullptr, nullptr, noArguments, SW_SHOWNORMAL);
        },
        [&](QMessageBox&) { ++reports; });
    forms::detail::TestAccess::SetTimerCreationFails(false);

    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->text, QStringLiteral("タイマーを取得できません"));
    EXPECT_EQ(report->title, QString::fromStdString(Application->Title()));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(result, 0);
    delete Form1;
    Form1 = nullptr;
}

} // namespace
