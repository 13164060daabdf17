// Storms of input on the offscreen window, with every event that reaches the
// form's handlers counted. However much input comes and however fast, the
// layer must fire each event exactly once for each change it makes, and
// never for input that changes nothing.

#include "../widget/FormFixture.h"

#include "sim/BallColors.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// A fixed seed makes a failure repeat; each storm is long enough to take
// every kind of step hundreds of times.
constexpr std::mt19937::result_type kSeed = 20240611;

class Storm : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // Each counter wraps the handler the stored layout bound, which
        // still runs, so the form behaves as in the program.
        const TNotifyEvent change = form->ScrollBar1->OnChange;
        form->ScrollBar1->OnChange = [this, change](TObject* sender) {
            changes.push_back(form->ScrollBar1->Position());
            change(sender);
        };
        const TNotifyEvent colour = form->RadioGroup1->OnClick;
        form->RadioGroup1->OnClick = [this, colour](TObject* sender) {
            ++colourClicks;
            colour(sender);
        };
        const TNotifyEvent start = form->Button1->OnClick;
        form->Button1->OnClick = [this, start](TObject* sender) {
            ++starts;
            start(sender);
        };
        const TNotifyEvent stop = form->Button2->OnClick;
        form->Button2->OnClick = [this, stop](TObject* sender) {
            ++stops;
            stop(sender);
        };
        const TNotifyEvent tick = form->Timer1->OnTimer;
        form->Timer1->OnTimer = [this, tick](TObject* sender) {
            ++ticks;
            tick(sender);
        };
        ShowAndActivate();
        seenPosition = form->ScrollBar1->Position();
    }

    QScrollBar* Bar() const { return static_cast<QScrollBar*>(WidgetOf(form->ScrollBar1)); }

    QRect Sub(QStyle::SubControl part) const { return ScrollBarPart(Bar(), part); }

    // After each piece of input: notes the bar's position when it differs
    // from the one seen last, and checks that the label tells it.
    void Look()
    {
        const int now = form->ScrollBar1->Position();
        if (now != seenPosition) {
            newPositions.push_back(now);
            seenPosition = now;
        }
        if (form->Label1->Caption() != SpeedCaption(now))
            ADD_FAILURE() << "the label reads " << form->Label1->Caption() << " at position " << now;
    }

    // The positions OnChange reported must be exactly the new positions seen,
    // in order: a second event for one position, or a missing one, shows.
    void ExpectOneChangePerNewPosition() const { ExpectSamePositions(changes, newPositions, "new positions seen"); }

    // Tells where two long lists of positions first part, which says more
    // than printing thousands of numbers.
    static void ExpectSamePositions(const std::vector<int>& fired, const std::vector<int>& wanted, const char* what)
    {
        const auto [f, w] = std::mismatch(fired.begin(), fired.end(), wanted.begin(), wanted.end());
        if (f == fired.end() && w == wanted.end())
            return;
        const auto at = f - fired.begin();
        ADD_FAILURE() << "OnChange fired for " << fired.size() << " positions, against " << wanted.size() << " " << what
                      << "; they first differ at event " << at << ": fired "
                      << (f == fired.end() ? std::string("nothing") : std::to_string(*f)) << ", wanted "
                      << (w == wanted.end() ? std::string("nothing") : std::to_string(*w))
                      << (at > 0 ? ", after " + std::to_string(fired[static_cast<std::size_t>(at - 1)]) : "");
    }

    std::mt19937 random{kSeed};
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    std::vector<int> changes;
    std::vector<int> newPositions;
    int seenPosition = 0;
    int colourClicks = 0;
    int starts = 0;
    int stops = 0;
    int ticks = 0;
};

TEST_F(Storm, HundredThumbDragsEndToEndFireOncePerNewPosition)
{
    const QRect groove = Sub(QStyle::SC_ScrollBarGroove);
    int moves = 0;
    // From 10 the first drag goes to the left end, so the hundredth ends at
    // the right one.
    for (int drag = 0; drag < 100; ++drag) {
        const bool toRight = drag % 2 == 1;
        QPoint at = Sub(QStyle::SC_ScrollBarSlider).center();
        QTest::mousePress(Bar(), Qt::LeftButton, Qt::NoModifier, at);
        Look();
        // Uneven steps to well past the end: some pass one position, some
        // several, some none.
        const int end = toRight ? groove.right() + 30 : groove.left() - 30;
        while (at.x() != end) {
            const int step = Uniform(1, 9);
            at.setX(toRight ? std::min(at.x() + step, end) : std::max(at.x() - step, end));
            QTest::mouseMove(Bar(), at);
            ++moves;
            Look();
        }
        QTest::mouseRelease(Bar(), Qt::LeftButton, Qt::NoModifier, at);
        Look();
        ASSERT_EQ(form->ScrollBar1->Position(), toRight ? 100 : 0) << "drag " << drag;
    }

    ExpectOneChangePerNewPosition();
    // Each drag crosses the whole range; the thumb's 140 pixels of travel
    // in steps of at most 9 pixels pass at least 15 positions.
    EXPECT_GE(changes.size(), 100u * 15);
    EXPECT_EQ(form->Label1->Caption(), SpeedCaption(100));
    std::cout << "100 drags, " << moves << " pointer moves, " << newPositions.size() << " new positions, "
              << changes.size() << " OnChange events\n";
}

TEST_F(Storm, ThousandRandomKeysOnTheBarFireOncePerNewPosition)
{
    struct Key {
        Qt::Key key;
        int weight;
        // The position after the key, from the position before it.
        int (*next)(int);
    };
    // The keys the bar takes, and some it leaves alone, which must fire
    // nothing. Keys that close the window or move the focus are left out.
    const std::vector<Key> keys{
        {Qt::Key_Left, 4, [](int p) { return p - 1; }},    {Qt::Key_Up, 4, [](int p) { return p - 1; }},
        {Qt::Key_Right, 4, [](int p) { return p + 1; }},   {Qt::Key_Down, 4, [](int p) { return p + 1; }},
        {Qt::Key_PageUp, 3, [](int p) { return p - 10; }}, {Qt::Key_PageDown, 3, [](int p) { return p + 10; }},
        {Qt::Key_Home, 1, [](int) { return 0; }},          {Qt::Key_End, 1, [](int) { return 100; }},
        {Qt::Key_Space, 1, [](int p) { return p; }},       {Qt::Key_Return, 1, [](int p) { return p; }},
        {Qt::Key_Escape, 1, [](int p) { return p; }},      {Qt::Key_X, 1, [](int p) { return p; }},
    };
    std::vector<int> weights;
    for (const Key& key : keys)
        weights.push_back(key.weight);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());

    WidgetOf(form->ScrollBar1)->setFocus();
    int expected = form->ScrollBar1->Position();
    std::vector<int> expectedChanges;
    for (int i = 0; i < 1000; ++i) {
        const Key& key = keys[pick(random)];
        const int next = std::clamp(key.next(expected), 0, 100);
        if (next != expected)
            expectedChanges.push_back(next);
        expected = next;
        Press(key.key);
        Look();
        ASSERT_EQ(form->ScrollBar1->Position(), expected) << "key " << i << " (" << key.key << ")";
    }

    ExpectOneChangePerNewPosition();
    ExpectSamePositions(changes, expectedChanges, "changes the keys make");
    EXPECT_EQ(QApplication::focusWidget(), Bar()) << "none of the keys may take the focus away";
    EXPECT_TRUE(Window()->isVisible());
    std::cout << "1000 keys, " << newPositions.size() << " new positions, " << changes.size() << " OnChange events\n";
}

TEST_F(Storm, ThousandColourClicksFireOncePerNewlySelectedItem)
{
    int selected = form->RadioGroup1->ItemIndex();
    int expected = 0;
    int reclicks = 0;
    for (int i = 0; i < 1000; ++i) {
        // A quarter of the clicks go to the item already selected.
        const int item = Uniform(0, 3) == 0 ? selected : Uniform(0, 7);
        if (item == selected)
            ++reclicks;
        else
            ++expected;
        selected = item;
        QTest::mouseClick(RadioItem(item), Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
        ASSERT_EQ(colourClicks, expected) << "click " << i << ", on item " << item;
        ASSERT_EQ(form->RadioGroup1->ItemIndex(), item) << "click " << i;
        ASSERT_EQ(form->Shape2->Brush()->Color(), *ColorForIndex(item)) << "click " << i;
    }
    EXPECT_GE(reclicks, 200) << "the storm must re-click the selected item often";
    std::cout << "1000 clicks, " << reclicks << " on the selected item, " << colourClicks << " OnClick events\n";
}

TEST_F(Storm, ThousandStartStopPressesLeaveTheTimerAsTheLastPressSetIt)
{
    enum class Way { ClickStart, ClickStop, SpaceOnStart, EnterOnStop };
    int wantStarts = 0;
    int wantStops = 0;
    for (int i = 0; i < 1000; ++i) {
        // The last press starts, so that the timer's one stream can be seen.
        const Way way = i == 999 ? Way::ClickStart : static_cast<Way>(Uniform(0, 3));
        switch (way) {
        case Way::ClickStart:
            QTest::mouseClick(WidgetOf(form->Button1), Qt::LeftButton);
            break;
        case Way::ClickStop:
            QTest::mouseClick(WidgetOf(form->Button2), Qt::LeftButton);
            break;
        case Way::SpaceOnStart:
            WidgetOf(form->Button1)->setFocus();
            Press(Qt::Key_Space);
            break;
        case Way::EnterOnStop:
            WidgetOf(form->Button2)->setFocus();
            Press(Qt::Key_Return);
            break;
        }
        const bool started = way == Way::ClickStart || way == Way::SpaceOnStart;
        (started ? wantStarts : wantStops)++;
        ASSERT_EQ(form->Timer1->Enabled(), started) << "press " << i;
        ASSERT_EQ(starts, wantStarts) << "press " << i;
        ASSERT_EQ(stops, wantStops) << "press " << i;
    }

    // However many times it was switched, one timer runs at its own pace:
    // ticks come, no faster than one stream makes them and no slower than a
    // 20 ms timer on a busy machine (see PaceOfTicks).
    const std::optional<TickPace> pace = PaceOfTicks(ticks, 25);
    ASSERT_TRUE(pace.has_value()) << "the timer does not tick after the last Start";
    ExpectOneTwentyMsStream(*pace, 25);

    QTest::mouseClick(WidgetOf(form->Button2), Qt::LeftButton);
    EXPECT_FALSE(form->Timer1->Enabled());
    const int before = ticks;
    QTest::qWait(200);
    EXPECT_EQ(ticks, before) << "a tick came after the last Stop";
    std::cout << "1000 presses: " << wantStarts << " Start and " << wantStops << " Stop events, then 25 ticks in "
              << pace->totalMs << " ms, the middle interval " << pace->MedianMs() << " ms\n";
}

} // namespace
