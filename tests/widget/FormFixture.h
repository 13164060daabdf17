#pragma once

// A fresh main window for each test, and helpers to reach the toolkit
// objects behind it and to drive it by keyboard and mouse.

#include "forms/TApplication.h"
#include "forms/detail/TestAccess.h"
#include "forms/detail/ToolkitWidget.h"
#include "ui/Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

// Rectangles, points and regions as a failure message shows them; they are
// found by argument lookup, so they live with the toolkit's types.
inline void PrintTo(const QPoint& p, std::ostream* out)
{
    *out << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.width() << "x" << r.height() << " at (" << r.x() << ", " << r.y() << ")";
}
inline void PrintTo(const QRegion& region, std::ostream* out)
{
    *out << "{";
    const char* separator = "";
    for (const QRect& r : region) {
        *out << separator;
        PrintTo(r, out);
        separator = ", ";
    }
    *out << "}";
}

inline QWidget* WidgetOf(const TControl* control)
{
    return &forms::detail::WidgetOf(*control);
}

// Where a part of a scroll bar (an arrow, the track beside the thumb, the
// thumb) stands, as the style lays it out for the bar's present state.
inline QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// The timer beats every 20 ms, and expiries that pass while the event loop
// is held up make one tick, so a loaded machine can only make ticks later
// and fewer, never more. Of the ticks that PaceOfTicks counts, the first may
// come at once with the expiries that passed while the loop was away, and
// each further one waits for an expiry of its own, so one stream takes at
// least count - 2 intervals; two would take half that.
//
// The pace of one running stream of ticks, seen from the event loop: the
// loop runs until the next tick, then until `count` more have come, and
// notes when it saw each. A loaded machine makes ticks late and drops some,
// but cannot make them come faster than one 20 ms stream does, and leaves
// most intervals at 20 ms, so that the middle one tells a slow timer from a
// busy machine where the count alone cannot.
struct TickPace {
    qint64 totalMs = 0;
    std::vector<qint64> intervals;

    qint64 MedianMs() const
    {
        std::vector<qint64> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

// PaceOfTicks gives nullopt when the ticks did not all come within
// `deadlineMs`.
inline std::optional<TickPace> PaceOfTicks(const int& ticks, int count, int deadlineMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    const int start = ticks;
    while (ticks == start) {
        if (clock.elapsed() > deadlineMs)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const qint64 first = clock.elapsed();
    qint64 last = first;
    int seen = ticks;
    TickPace pace;
    while (ticks - start - 1 < count) {
        if (clock.elapsed() > deadlineMs)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const qint64 now = clock.elapsed();
        // Ticks that came in one pass of the loop share the moment it saw them.
        for (; seen < ticks; ++seen) {
            pace.intervals.push_back(now - last);
            last = now;
        }
    }
    pace.totalMs = last - first;
    return pace;
}

// Checks that `pace`, of `count` ticks, is that of one 20 ms timer: no faster
// than one stream makes them (see PaceOfTicks: the first may follow at once
// on the one before), and with the middle interval well short of half as
// long again, which a timer of 30 ms or more cannot have.
inline void ExpectOneTwentyMsStream(const TickPace& pace, int count)
{
    EXPECT_GE(pace.totalMs, (count - 2) * 20) << count << " ticks came faster than one 20 ms timer makes them";
    EXPECT_LT(pace.MedianMs(), 30) << "the middle interval between " << count << " ticks is " << pace.MedianMs()
                                   << " ms: the timer beats slower than every 20 ms";
}

class FormTest : public testing::Test {
protected:
    // Each test starts from the state the program starts with.
    void SetUp() override
    {
        Motion = MotionState{};
        Application->CreateForm(form);
    }
    void TearDown() override
    {
        delete form;
        QCoreApplication::processEvents();
    }

    QWidget* Window() const { return WidgetOf(form); }

    // Shows the window and waits until it is active. The offscreen platform
    // has no window manager to activate it, and one on a busy X display may
    // not at once; then it is activated as a user's click would. Either way
    // the activation comes back through the platform's events, so the focus
    // the tests read afterwards is the one the toolkit itself gave.
    void ShowAndActivate()
    {
        form->Show();
        if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
            !QTest::qWaitForWindowActive(Window(), 2000))
            Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }

    QWidget* RadioItem(int index) const
    {
        return WidgetOf(form->RadioGroup1)->findChild<QWidget*>(QStringLiteral("item%1").arg(index));
    }

    // Sends a key to whichever widget has the focus, as the keyboard would.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "nothing has the focus";
        QTest::keyClick(target, key, modifiers);
    }

    // Counts the colour group's OnClick events in `clicks`; the form's own
    // handler still runs.
    void CountColourClicks(int& clicks)
    {
        const TNotifyEvent handler = form->RadioGroup1->OnClick;
        form->RadioGroup1->OnClick = [&clicks, handler](TObject* sender) {
            ++clicks;
            handler(sender);
        };
    }

    // Presses a button the way the toolkit does, through the layer's guard.
    static void Push(const TButton* button) { static_cast<QAbstractButton*>(WidgetOf(button))->click(); }

    TForm1* form = nullptr;
};

// What an error report showed.
struct SeenReport {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    int buttonCount;
    bool okOnly;
};

// Runs `trigger`, which may open a modal error report. Once the report is up
// (it runs its own message loop), `whileOpen` runs, then OK is pressed.
// Returns what the report showed, or nothing if none opened within `waitMs`.
inline std::optional<SeenReport> DismissReport(const std::function<void()>& trigger,
                                               const std::function<void(QMessageBox&)>& whileOpen = {},
                                               int waitMs = 2000)
{
    std::optional<SeenReport> seen;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (clock.elapsed() > waitMs)
                poll.stop();
            return;
        }
        poll.stop();
        const auto buttons = box->buttons();
        seen = SeenReport{box->windowTitle(), box->text(), box->icon(), static_cast<int>(buttons.size()),
                          buttons.size() == 1 && box->standardButton(buttons.front()) == QMessageBox::Ok};
        if (whileOpen)
            whileOpen(*box);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(5);
    trigger();
    // A report opened from a queued event (a timer tick) needs the loop.
    while (poll.isActive())
        QTest::qWait(5);
    return seen;
}
