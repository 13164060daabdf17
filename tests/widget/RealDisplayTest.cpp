// What only a real display with a window manager shows: which window is
// active and which control has the focus after a modal report. It runs on a
// virtual X display with openbox (widget.OnRealDisplay), driven with real
// key presses through the X server, and is left out of the offscreen run.

#include "FormFixture.h"

#include "forms/TTimer.h"

#include <cstdlib>
#include <string>

namespace {

// Presses keys through the X server, as the keyboard would: the window
// manager and the toolkit see them exactly as a user's.
void RealKeys(const std::string& keys)
{
    ASSERT_EQ(std::system(("xdotool key --clearmodifiers " + keys).c_str()), 0) << keys;
}

class RealDisplay : public FormTest {};

TEST_F(RealDisplay, TheFocusComesBackAfterAReportIsDismissed)
{
    ShowAndActivate();
    ASSERT_EQ(QApplication::focusWidget(), WidgetOf(form->Button1));

    // Start with no timer to be had: the report opens over the window. It
    // runs a message loop of its own, so what happens while it is open is
    // done from a timer inside that loop.
    bool reported = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isActiveWindow())
            return;
        poll.stop();
        reported = true;
        forms::detail::TestAccess::SetTimerCreationFails(false);
        // The failed Start counts as running; Stop lets the next Start try.
        form->Timer1->SetEnabled(false);
        RealKeys("Return");
    });
    poll.start(10);
    forms::detail::TestAccess::SetTimerCreationFails(true);
    RealKeys("space");
    const bool closed = QTest::qWaitFor([&] { return reported && !QApplication::activeModalWidget(); }, 5000);
    poll.stop();
    forms::detail::TestAccess::SetTimerCreationFails(false);
    ASSERT_TRUE(reported) << "no report opened";
    ASSERT_TRUE(closed) << "Enter did not dismiss the report";
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window(), 3000)) << "the window did not get the activation back";

    // Space goes to the control that had the focus before: Start.
    const int left = form->Shape2->Left();
    RealKeys("space");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Shape2->Left() != left; }, 3000))
        << "the ball did not start; the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}

} // namespace
