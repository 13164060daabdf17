// What only a real display with a window manager shows: which window is
// active and which control has the focus after a modal report. It runs on a
// virtual X display with openbox (widget.OnRealDisplay), driven with real
// key presses through the X server, and is left out of the offscreen run.

#include "FormFixture.h"

#include "forms/TTimer.h"

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Presses keys through the X server, as the keyboard would: the window
// manager and the toolkit see them exactly as a user's.
void RealKeys(const std::string& keys)
{
    ASSERT_EQ(std::system(("xdotool key --clearmodifiers " + keys).c_str()), 0) << keys;
}

class RealDisplay : public FormTest { };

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

// The window's properties as the X server holds them.
struct XProperty {
    std::string type;
    int format = 0;
    std::string value;
};

XProperty ReadProperty(QWidget* window, xcb_atom_t atom)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return {};
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->winId()), atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->type == XCB_NONE)
        return {};
    XProperty property;
    property.format = reply->format;
    property.value.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, reply->type), nullptr), &std::free);
    if (name)
        property.type.assign(xcb_get_atom_name_name(name.get()),
                             static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    return property;
}

// Runs only as a copy of the test program named "bällchen", on a real X
// display (widget.LatinOneIconName): a name that Latin-1 can hold goes into
// the older WM_ICON_NAME as Latin-1 text (STRING), as that property wants,
// not as UTF-8.
class LatinOneName : public FormTest { };

TEST_F(LatinOneName, TheLegacyIconNameIsLatinOneText)
{
    ASSERT_EQ(Application->Title(), "b\u00e4llchen") << "run it as a copy named bällchen";
    ShowAndActivate();
    const XProperty legacy = ReadProperty(Window(), XCB_ATOM_WM_ICON_NAME);
    EXPECT_EQ(legacy.type, "STRING");
    EXPECT_EQ(legacy.format, 8);
    EXPECT_EQ(legacy.value, "b\xe4llchen") << "the name in Latin-1, one byte for the ä";
}

} // namespace
