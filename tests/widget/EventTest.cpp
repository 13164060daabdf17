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

// A wheel turn over `target`, as the toolkit delivers it; `delta` in eighths
// of a degree, 120 to a notch, positive away from the user.
void Wheel(QWidget* target, int delta)
{
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

TEST_F(SpeedBarEvents, AWheelNotchStepsByOneAndFiresOncePerNewPosition)
{
    struct Step {
        const char* what;
        std::vector<int> deltas;
        std::vector<int> fired; // from 10 at the start, cumulative
    };
    const std::vector<Step> steps{
        {"one notch away lowers", {120}, {9}},
        {"one notch towards raises", {-120}, {10}},
        {"two notches in one turn", {-240}, {11, 12}},
        {"fine steps add up to one notch", {-30, -30, -30}, {}},
        {"the fourth fine step completes it", {-30}, {13}},
        {"turning back", {120, 120}, {12, 11}},
    };
    for (const Step& step : steps) {
        seen.clear();
        for (int delta : step.deltas)
            Wheel(Bar(), delta);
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

TEST_F(SpeedBarEvents, AWheelTurnAnywhereElseChangesNothing)
{
    const std::vector<std::pair<const char*, QWidget*>> elsewhere{
        {"Start", WidgetOf(form->Button1)}, {"close button", WidgetOf(form->BitBtn1)},
        {"colour group", WidgetOf(form->RadioGroup1)}, {"colour item", RadioItem(2)},
        {"field, the ball on it too", WidgetOf(form->Panel1)},
        {"label", WidgetOf(form->Label1)}, {"window", Window()},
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
        int item;  // selected after the click; for a miss, the focus stays
        int clicks;
        bool hit;
    };
    const std::vector<Step> steps{
        {"the caption", {20, 4}, 4, 0, false},
        {"the left frame", {3, 60}, 4, 0, false},
        {"right of the cells", {79, 60}, 4, 0, false},
        {"below the cells", {40, 150}, 4, 0, false},
        {"Red, first pixel", {8, 13}, 0, 1, true},
        {"Red, 60 px in", {68, 21}, 0, 1, true},
        {"Yellow, 65 px in", {73, 72}, 3, 2, true},
        {"Blue, last column", {78, 38}, 1, 3, true},
        {"Green, last row", {40, 63}, 2, 4, true},
        {"Black, first row", {40, 98}, 5, 5, true},
        {"Lime, last pixel", {78, 148}, 7, 6, true},
        {"Lime again, far right", {75, 140}, 7, 6, true},
        {"White, last column", {78, 89}, 4, 7, true},
        {"the caption, after a choice", {20, 4}, 4, 7, false},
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
