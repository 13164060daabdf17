#include "FormFixture.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <vector>

namespace {

// Records every OnChange of the speed bar with the position it saw, and
// still runs the form's own handler.
class SpeedBarEvents : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        const TNotifyEvent handler = form->ScrollBar1->OnChange;
        form->ScrollBar1->OnChange = [this, handler](TObject* sender) {
            seen.push_back(form->ScrollBar1->Position());
            handler(sender);
        };
        ShowAndActivate();
    }

    QScrollBar* Bar() const { return static_cast<QScrollBar*>(WidgetOf(form->ScrollBar1)); }

    QRect Sub(QStyle::SubControl part) const { return ScrollBarPart(Bar(), part); }

    void Click(QPoint at)
    {
        QTest::mousePress(Bar(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(Bar(), Qt::LeftButton, Qt::NoModifier, at);
    }

    std::vector<int> seen;
};

TEST_F(SpeedBarEvents, ArrowsAndTrackClicksStepByOneAndTenAndFireOncePerNewPosition)
{
    struct Step {
        const char* what;
        QStyle::SubControl part;
        int position;
    };
    const std::vector<Step> steps{
        {"right arrow", QStyle::SC_ScrollBarAddLine, 11},
        {"left arrow", QStyle::SC_ScrollBarSubLine, 10},
        {"track right of thumb", QStyle::SC_ScrollBarAddPage, 20},
        {"track left of thumb", QStyle::SC_ScrollBarSubPage, 10},
    };
    for (const Step& step : steps) {
        seen.clear();
        Click(Sub(step.part).center());
        EXPECT_EQ(seen, std::vector<int>{step.position}) << step.what;
        EXPECT_EQ(form->Label1->Caption(), SpeedCaption(step.position)) << step.what;
    }

    // At the end of the range an arrow leaves the position and fires nothing.
    form->ScrollBar1->SetPosition(0);
    seen.clear();
    Click(Sub(QStyle::SC_ScrollBarSubLine).center());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(form->ScrollBar1->Position(), 0);
}

TEST_F(SpeedBarEvents, DraggingFiresForEveryPositionPassedAndReaches100)
{
    const QRect thumb = Sub(QStyle::SC_ScrollBarSlider);
    const QRect groove = Sub(QStyle::SC_ScrollBarGroove);
    QPoint at = thumb.center();
    QTest::mousePress(Bar(), Qt::LeftButton, Qt::NoModifier, at);
    for (int x = at.x() + 3; x <= groove.right() + 40; x += 3) {
        at.setX(x);
        QTest::mouseMove(Bar(), at);
    }
    const std::size_t beforeRelease = seen.size();
    QTest::mouseRelease(Bar(), Qt::LeftButton, Qt::NoModifier, at);

    EXPECT_EQ(form->ScrollBar1->Position(), 100);
    EXPECT_EQ(form->Label1->Caption(), SpeedCaption(100));
    ASSERT_GT(seen.size(), 10u) << "the label must follow the drag, not wait for the release";
    EXPECT_EQ(seen.size(), beforeRelease) << "letting go at the same place fires nothing";
    EXPECT_EQ(seen.back(), 100);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]) << "one event per new position";
}

// One event of a wheel or a touchpad, as the toolkit delivers it: `angle`
// in eighths of a degree, 120 to a notch, positive away from the user (or,
// sideways, to the left); `pixels` as a touchpad measures a swipe, which some
// send alone.
struct Turn {
    QPoint angle;
    QPoint pixels;
};

Turn Notches(int delta)
{
    return {QPoint(0, delta), QPoint()};
}
Turn Sideways(int delta)
{
    return {QPoint(delta, 0), QPoint()};
}
Turn Swipe(QPoint pixels)
{
    return {QPoint(), pixels};
}
// A wheel on Wayland: each notch comes as both an angle and the distance the
// compositor scrolls for it, 15 pixels, away from the user when positive.
Turn WaylandNotches(int notches)
{
    return {QPoint(0, 120 * notches), QPoint(0, 15 * notches)};
}

void Wheel(QWidget* target, Turn turn)
{
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent event(at, target->mapToGlobal(at), turn.pixels, turn.angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void Wheel(QWidget* target, int delta)
{
    Wheel(target, Notches(delta));
}

TEST_F(SpeedBarEvents, AWheelNotchStepsByOneAndFiresOncePerNewPosition)
{
    struct Step {
        const char* what;
        std::vector<Turn> turns;
        std::vector<int> fired; // from 10 at the start, cumulative
    };
    const std::vector<Step> steps{
        {"one notch away lowers", {Notches(120)}, {9}},
        {"one notch towards raises", {Notches(-120)}, {10}},
        {"two notches in one turn", {Notches(-240)}, {11, 12}},
        {"fine steps add up to one notch", {Notches(-30), Notches(-30), Notches(-30)}, {}},
        {"the fourth fine step completes it", {Notches(-30)}, {13}},
        {"turning back", {Notches(120), Notches(120)}, {12, 11}},
        {"two notches away in one turn", {Notches(240)}, {10, 9}},
        // A sideways wheel, or a tilted one, moves the horizontal bar too.
        {"a sideways notch to the left lowers", {Sideways(120)}, {8}},
        {"two sideways notches to the right raise", {Sideways(-240)}, {9, 10}},
        // A touchpad that gives only pixels: a notch is 10 of them.
        {"a swipe of 10 pixels to the right raises", {Swipe({-10, 0})}, {11}},
        {"a swipe of 10 pixels up lowers", {Swipe({0, 10})}, {10}},
        {"short swipes add up", {Swipe({-4, 0}), Swipe({-4, 0}), Swipe({-2, 0})}, {11}},
        {"a long swipe to the left", {Swipe({20, 0})}, {10, 9}},
    };
    for (const Step& step : steps) {
        seen.clear();
        for (const Turn& turn : step.turns)
            Wheel(Bar(), turn);
        EXPECT_EQ(seen, step.fired) << step.what;
        EXPECT_EQ(form->Label1->Caption(), SpeedCaption(form->ScrollBar1->Position())) << step.what;
    }

    // At either end a notch further leaves the position and fires nothing.
    for (const auto& [end, delta] : {std::pair{0, 120}, std::pair{100, -120}}) {
        form->ScrollBar1->SetPosition(end);
        seen.clear();
        Wheel(Bar(), delta);
        EXPECT_TRUE(seen.empty()) << "at " << end;
        EXPECT_EQ(form->ScrollBar1->Position(), end);
    }
}

// What is left of a notch carries over from one event to the next, so each
// case here starts on a fresh form, with nothing left over from another.
TEST_F(SpeedBarEvents, EachCaseOfWheelEventsStepsAsOftenFromAFreshStart)
{
    struct Case {
        const char* what;
        std::vector<Turn> turns;
        std::vector<int> fired; // from 10
    };
    const std::vector<Case> cases{
        // A notch is 10 pixels exactly: 19 of them make one step with 9
        // tenths left over, which the next pixel completes.
        {"a swipe of 9 pixels raises nothing yet", {Swipe({-9, 0})}, {}},
        {"a swipe of 19 pixels raises once", {Swipe({-19, 0})}, {11}},
        {"19 pixels and one more raise twice", {Swipe({-19, 0}), Swipe({-1, 0})}, {11, 12}},
        // Where an event has both, as a wheel on Wayland sends it, each
        // notch steps once, however many pixels come with it.
        {"a Wayland wheel's notch lowers once", {WaylandNotches(1)}, {9}},
        {"four Wayland notches lower once each",
         {WaylandNotches(1), WaylandNotches(1), WaylandNotches(1), WaylandNotches(1)},
         {9, 8, 7, 6}},
        {"two Wayland notches in one event raise twice", {WaylandNotches(-2)}, {11, 12}},
    };
    for (const Case& c : cases) {
        TearDown();
        seen.clear();
        SetUp();
        ASSERT_EQ(form->ScrollBar1->Position(), 10);
        for (const Turn& turn : c.turns)
            Wheel(Bar(), turn);
        EXPECT_EQ(seen, c.fired) << c.what;
    }
}

TEST_F(SpeedBarEvents, AWheelTurnAnywhereElseChangesNothing)
{
    const std::vector<std::pair<const char*, QWidget*>> elsewhere{
        {"Start", WidgetOf(form->Button1)},
        {"close button", WidgetOf(form->BitBtn1)},
        {"colour group", WidgetOf(form->RadioGroup1)},
        {"colour item", RadioItem(2)},
        {"field, the ball on it too", WidgetOf(form->Panel1)},
        {"label", WidgetOf(form->Label1)},
        {"window", Window()},
    };
    for (const auto& [what, widget] : elsewhere) {
        Wheel(widget, 120);
        Wheel(widget, -240);
        EXPECT_TRUE(seen.empty()) << what;
        EXPECT_EQ(form->ScrollBar1->Position(), 10) << what;
        EXPECT_EQ(form->RadioGroup1->ItemIndex(), 4) << what;
    }
}

TEST_F(SpeedBarEvents, SettingTheSamePositionFiresNothing)
{
    form->ScrollBar1->SetPosition(10);
    form->ScrollBar1->SetPosition(-5); // clamps to 0
    form->ScrollBar1->SetPosition(0);
    form->ScrollBar1->SetPosition(1000); // clamps to 100
    EXPECT_EQ(seen, (std::vector<int>{0, 100}));
}

TEST_F(FormTest, ColourChoiceFiresOnlyForADifferentItem)
{
    int clicks = 0;
    CountColourClicks(clicks);
    ShowAndActivate();

    struct Step {
        int item;
        int clicks;
        TColor color;
    };
    // White is already selected, so clicking it changes nothing.
    const std::vector<Step> steps{
        {4, 0, 0x00FFFFFF}, {0, 1, 0x000000FF}, {0, 1, 0x000000FF}, {5, 2, 0x00000000},
        {6, 3, 0x00800080}, {7, 4, 0x0000FF00}, {2, 5, 0x00008000}, {4, 6, 0x00FFFFFF},
    };
    for (const Step& step : steps) {
        QTest::mouseClick(RadioItem(step.item), Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
        EXPECT_EQ(clicks, step.clicks) << "item " << step.item;
        EXPECT_EQ(form->RadioGroup1->ItemIndex(), step.item);
        EXPECT_EQ(form->Shape2->Brush()->Color(), step.color);
    }

    // Selecting by code fires nothing.
    form->RadioGroup1->SetItemIndex(1);
    EXPECT_EQ(clicks, 6);
}

// Each colour item is a cell of 71 x 17 at 8, 13 + 17 i inside the group. A
// click anywhere in the cell chooses the item and gives it the focus; one on
// the group's frame or caption, outside every cell, does neither.
TEST_F(FormTest, AColourItemTakesAClickAnywhereInItsCell)
{
    int clicks = 0;
    CountColourClicks(clicks);
    ShowAndActivate();
    QWidget* group = WidgetOf(form->RadioGroup1);

    struct Step {
        const char* what;
        QPoint at; // in the group
        int item; // selected after the click; for a miss, the focus stays
        int clicks;
        bool hit;
    };
    const std::vector<Step> steps{
        {"the caption", {20, 4}, 4, 0, false},         {"the left frame", {3, 60}, 4, 0, false},
        {"right of the cells", {79, 60}, 4, 0, false}, {"below the cells", {40, 150}, 4, 0, false},
        {"Red, first pixel", {8, 13}, 0, 1, true},     {"Red, 60 px in", {68, 21}, 0, 1, true},
        {"Yellow, 65 px in", {73, 72}, 3, 2, true},    {"Blue, last column", {78, 38}, 1, 3, true},
        {"Green, last row", {40, 63}, 2, 4, true},     {"Black, first row", {40, 98}, 5, 5, true},
        {"Lime, last pixel", {78, 148}, 7, 6, true},   {"Lime again, far right", {75, 140}, 7, 6, true},
        {"White, last column", {78, 89}, 4, 7, true},  {"the caption, after a choice", {20, 4}, 4, 7, false},
    };
    for (const Step& step : steps) {
        QWidget* focusBefore = QApplication::focusWidget();
        // The toolkit hands a click to the widget under the pointer.
        QWidget* target = group->childAt(step.at);
        if (!target)
            target = group;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(group, step.at));
        EXPECT_EQ(form->RadioGroup1->ItemIndex(), step.item) << step.what;
        EXPECT_EQ(clicks, step.clicks) << step.what;
        EXPECT_EQ(QApplication::focusWidget(), step.hit ? RadioItem(step.item) : focusBefore) << step.what;
    }
}

// Pressing an item and letting go off its cell is how a user takes a click
// back: it chooses nothing, wherever the pointer went. Letting go back on
// the cell, after a wander, still chooses it.
TEST_F(FormTest, PressingAColourItemAndLettingGoOffItsCellChoosesNothing)
{
    int clicks = 0;
    CountColourClicks(clicks);
    ShowAndActivate();
    QWidget* group = WidgetOf(form->RadioGroup1);

    struct Step {
        const char* what;
        int pressed; // the item pressed, at 6, 8 in its cell
        std::vector<QPoint> way; // where the pointer goes, in the group; it lets go at the last
        int item; // selected afterwards
        int clicks;
    };
    const std::vector<Step> steps{
        {"onto the next item", 0, {{40, 30}, {40, 40}}, 4, 0},
        {"onto the caption", 0, {{20, 4}}, 4, 0},
        {"past the cell's right end", 2, {{79, 55}}, 4, 0},
        {"out of the group", 7, {{40, 200}}, 4, 0},
        {"out of the window", 3, {{-300, -300}}, 4, 0},
        {"off and back onto the cell", 5, {{40, 200}, {40, 100}}, 5, 1},
        {"off the chosen item, then another is pressed off", 1, {{40, 150}}, 5, 1},
    };
    for (const Step& step : steps) {
        QWidget* item = RadioItem(step.pressed);
        // The item holds the pointer from the press on, so it gets the moves
        // and the release, wherever they are.
        QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
        for (const QPoint& at : step.way)
            QTest::mouseMove(item, item->mapFrom(group, at));
        QTest::mouseRelease(item, Qt::LeftButton, Qt::NoModifier, item->mapFrom(group, step.way.back()));
        EXPECT_EQ(form->RadioGroup1->ItemIndex(), step.item) << step.what;
        EXPECT_EQ(clicks, step.clicks) << step.what;
        EXPECT_EQ(form->Shape2->Brush()->Color(), step.item == 4 ? 0x00FFFFFFu : 0x00000000u) << step.what;
    }
}

TEST_F(FormTest, StartAndStopOnlySwitchTheTimer)
{
    ShowAndActivate();
    const QPoint ball(form->Shape2->Left(), form->Shape2->Top());
    QTest::mouseClick(WidgetOf(form->Button2), Qt::LeftButton);
    EXPECT_FALSE(form->Timer1->Enabled());
    QTest::mouseClick(WidgetOf(form->Button1), Qt::LeftButton);
    EXPECT_TRUE(form->Timer1->Enabled());
    QTest::mouseClick(WidgetOf(form->Button1), Qt::LeftButton);
    EXPECT_TRUE(form->Timer1->Enabled());
    QTest::mouseClick(WidgetOf(form->Button2), Qt::LeftButton);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(QPoint(form->Shape2->Left(), form->Shape2->Top()), ball) << "no tick came within the clicks";
    EXPECT_EQ(form->Label1->Caption(), "速さ＝10");
    EXPECT_EQ(form->Shape2->Brush()->Color(), 0x00FFFFFFu);
}

TEST_F(FormTest, TheCloseButtonClosesTheWindowWithoutAHandler)
{
    ShowAndActivate();
    EXPECT_FALSE(form->BitBtn1->OnClick);
    QTest::mouseClick(WidgetOf(form->BitBtn1), Qt::LeftButton);
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(Application->Terminated()) << "closing the main form ends the program";
}

} // namespace
