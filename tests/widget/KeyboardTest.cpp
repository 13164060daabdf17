/*
 * Sends key presses to a shown window and checks what they change: the focus, the selected colour,
 * the speed, the timer and whether the window is still open. The FormTest cases call
 * ShowAndActivate first, because they count tab steps from Start having the focus. Some tests walk
 * one fixed sequence, where an expected value builds on the keys before it. KeyCases instead
 * crosses the five tab stops with a list of keys, and KeyTest runs each pair as a test of its own.
 * The last test builds a small window for an access key written in lower case.
 */
#include "FormFixture.h"

#include <QAbstractButton>

#include <string>
#include <vector>

namespace {

TEST_F(FormTest, StartHasTheFocusWhenTheWindowOpens)
{
    ShowAndActivate();
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(form->Button1));
}

TEST_F(FormTest, TabRunsThroughTheStopsInStoredOrderBothWays)
{
    ShowAndActivate();
    // Start already has the focus, so the list begins with the stop after it and ends with Start,
    // which checks that Tab wraps round.
    const std::vector<QWidget*> forward{WidgetOf(form->BitBtn1), WidgetOf(form->Button2), RadioItem(4),
                                        WidgetOf(form->ScrollBar1), WidgetOf(form->Button1)};
    for (QWidget* expected : forward) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << "got " << QApplication::focusWidget()->objectName().toStdString();
    }
    // The focus is on the last entry now, so the way back starts one before it: speed bar, White,
    // Stop, Close.
    for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), *it)
            << "got " << QApplication::focusWidget()->objectName().toStdString();
    }
}

TEST_F(FormTest, OnlyTheSelectedColourIsATabStopAndArrowsChooseTheColour)
{
    ShowAndActivate();
    // Three steps from Start: Close, Stop, then the colour group at its selected item.
    for (int i = 0; i < 3; ++i)
        Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), RadioItem(4));

    struct Step {
        Qt::Key key;
        int item;
        // Red is the lowest byte and blue the highest: 0x000000FF is red, 0x00FF0000 blue, and
        // 0x0000FFFF yellow, red and green together.
        TColor color;
    };
    // The rows are one walk from item 4, so their order matters. Up and Left go back one item,
    // Down and Right go on one, and the ends join: Up from 0 gives 7, Down from 7 gives 0.
    const std::vector<Step> steps{
        {Qt::Key_Up, 3, 0x0000FFFF},    {Qt::Key_Left, 2, 0x00008000}, {Qt::Key_Down, 3, 0x0000FFFF},
        {Qt::Key_Right, 4, 0x00FFFFFF}, {Qt::Key_Up, 3, 0x0000FFFF},   {Qt::Key_Up, 2, 0x00008000},
        {Qt::Key_Up, 1, 0x00FF0000},    {Qt::Key_Up, 0, 0x000000FF},   {Qt::Key_Up, 7, 0x0000FF00},
        {Qt::Key_Down, 0, 0x000000FF},
    };
    for (const Step& step : steps) {
        Press(step.key);
        // One arrow key must move the selection, the focus and the ball's fill together.
        EXPECT_EQ(form->RadioGroup1->ItemIndex(), step.item);
        EXPECT_EQ(QApplication::focusWidget(), RadioItem(step.item));
        EXPECT_EQ(form->Shape2->Brush()->Color(), step.color);
    }

    // Away and back again, the focus returns to the newly selected item.
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(form->ScrollBar1));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    // The walk ended on item 0, so the way back leads there and no longer to item 4.
    EXPECT_EQ(QApplication::focusWidget(), RadioItem(0));
    // One more step leaves the group at once: the seven unselected items are not stops.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(form->Button2));
}

TEST_F(FormTest, TheSpeedBarTakesTheClassicKeys)
{
    ShowAndActivate();
    WidgetOf(form->ScrollBar1)->setFocus();
    struct Step {
        Qt::Key key;
        int position;
    };
    // From 10.
    const std::vector<Step> steps{
        {Qt::Key_Right, 11},    {Qt::Key_Down, 12},   {Qt::Key_Left, 11},      {Qt::Key_Up, 10},
        {Qt::Key_PageDown, 20}, {Qt::Key_PageUp, 10}, {Qt::Key_PageUp, 0},     {Qt::Key_Left, 0},
        {Qt::Key_End, 100},     {Qt::Key_Right, 100}, {Qt::Key_PageDown, 100}, {Qt::Key_Home, 0},
    };
    // Each position follows from the one before and stays within 0 to 100: Page Up from 10 gives
    // 0, Left keeps it there, and after End neither Right nor Page Down goes past 100.
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(form->ScrollBar1->Position(), step.position) << "after key " << step.key;
        // The label must agree with the bar even after a key that could not move it.
        EXPECT_EQ(form->Label1->Caption(), SpeedCaption(step.position));
    }
}

// What a key does on each control that can have the focus.
enum class Effect { Nothing, Starts, Stops, Closes };

// One key on one control, with the effect expected. The name becomes part of the test's name.
struct KeyCase {
    std::string name;
    int focusIndex; // position in tab order from Start
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Effect effect;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of KeyCase; without
// it a failure would show the parameter as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyTest : public FormTest, public testing::WithParamInterface<KeyCase> { };

TEST_P(KeyTest, DoesWhatItShould)
{
    const KeyCase& c = GetParam();
    ShowAndActivate();
    for (int i = 0; i < c.focusIndex; ++i)
        Press(Qt::Key_Tab);
    // Stop must be seen to stop something.
    if (c.effect == Effect::Stops)
        form->Timer1->SetEnabled(true);
    // Read after the timer may have been started above and before the key, so that Nothing can be
    // told from a change either way.
    const bool wasRunning = form->Timer1->Enabled();

    Press(c.key, c.modifiers);
    // Lets events that the key left in the queue run before the state is read.
    QCoreApplication::processEvents();

    switch (c.effect) {
    case Effect::Nothing:
        EXPECT_TRUE(Window()->isVisible());
        EXPECT_EQ(form->Timer1->Enabled(), wasRunning);
        // Space on the selected colour must not clear it or choose another one.
        EXPECT_EQ(form->RadioGroup1->ItemIndex(), 4);
        break;
    case Effect::Starts:
        EXPECT_TRUE(form->Timer1->Enabled());
        break;
    case Effect::Stops:
        EXPECT_FALSE(form->Timer1->Enabled());
        break;
    case Effect::Closes:
        EXPECT_FALSE(Window()->isVisible());
        break;
    }
}

// Twelve keys on each of five controls make 60 cases.
std::vector<KeyCase> KeyCases()
{
    struct Control {
        const char* name;
        int focusIndex;
        // What Space does here. Enter does the same on the buttons.
        Effect onPress;
    };
    const std::vector<Control> controls{
        {"Start", 0, Effect::Starts},   {"Close", 1, Effect::Closes},     {"Stop", 2, Effect::Stops},
        {"Colour", 3, Effect::Nothing}, {"SpeedBar", 4, Effect::Nothing},
    };
    std::vector<KeyCase> cases;
    for (const Control& control : controls) {
        const std::string name = control.name;
        cases.push_back({name + "_Space", control.focusIndex, Qt::Key_Space, Qt::NoModifier, control.onPress});
        // Indices 0 to 2 are the three push buttons. There Enter presses the button that has the
        // focus, so Stop_Enter expects Stops and not Starts.
        cases.push_back({name + "_Enter", control.focusIndex, Qt::Key_Return, Qt::NoModifier,
                         control.focusIndex <= 2 ? control.onPress : Effect::Nothing});
        // Qt reports the keypad's Enter as a key of its own, not as Key_Return, so it needs its
        // own case.
        cases.push_back({name + "_KeypadEnter", control.focusIndex, Qt::Key_Enter, Qt::KeypadModifier,
                         control.focusIndex <= 2 ? control.onPress : Effect::Nothing});
        cases.push_back({name + "_Escape", control.focusIndex, Qt::Key_Escape, Qt::NoModifier, Effect::Nothing});
        // C is the access key in the Close button's caption. It must close the window from each of
        // the stops, even without Alt.
        cases.push_back({name + "_C", control.focusIndex, Qt::Key_C, Qt::NoModifier, Effect::Closes});
        cases.push_back({name + "_AltC", control.focusIndex, Qt::Key_C, Qt::AltModifier, Effect::Closes});
        // Access keys are the same letter in either case.
        cases.push_back({name + "_ShiftC", control.focusIndex, Qt::Key_C, Qt::ShiftModifier, Effect::Closes});
        cases.push_back(
            {name + "_AltShiftC", control.focusIndex, Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier, Effect::Closes});
        // With Ctrl the letter is no access key, so the window stays open.
        cases.push_back({name + "_CtrlC", control.focusIndex, Qt::Key_C, Qt::ControlModifier, Effect::Nothing});
        // The logo key belongs to the desktop: with it, C is another key.
        cases.push_back({name + "_MetaC", control.focusIndex, Qt::Key_C, Qt::MetaModifier, Effect::Nothing});
        cases.push_back({name + "_MetaShiftC", control.focusIndex, Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier,
                         Effect::Nothing});
        cases.push_back({name + "_X", control.focusIndex, Qt::Key_X, Qt::NoModifier, Effect::Nothing});
    }
    return cases;
}

// GoogleTest needs these names unique and made of letters, digits and underscores, which is why
// KeyCases joins control and key with an underscore.
INSTANTIATE_TEST_SUITE_P(OnEachFocusableControl, KeyTest, testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return info.param.name; });

// A caption may give its access key in lower case; it answers in either case,
// with or without Alt, wherever the focus is in the window.
TEST(LoneButton, ALowerCaseAccessLetterAnswersInEitherCase)
{
    TForm window(nullptr);
    auto* other = new TButton(&window);
    other->SetParent(&window);
    other->SetBounds(0, 0, 80, 30);
    other->SetCaption("Other");
    // First in the tab order, so this button gets the focus and Stop has to answer without it.
    other->SetTabOrder(0);
    auto* stop = new TButton(&window);
    stop->SetParent(&window);
    stop->SetBounds(0, 40, 80, 30);
    stop->SetCaption("Sto&p");
    stop->SetTabOrder(1);
    int presses = 0;
    stop->OnClick = [&](TObject*) { ++presses; };
    window.SetClientWidth(100);
    window.SetClientHeight(80);
    window.Show();
    WidgetOf(other)->window()->activateWindow();
    // Activation arrives through the event loop, and until then there may be no focus widget to
    // send keys to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(other)->window()));
    ASSERT_EQ(QApplication::focusWidget(), WidgetOf(other));

    struct Case {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        // The total so far, not the presses of this row: a number equal to the row before means
        // that the key was ignored.
        int presses;
        bool hidden = false; // Stop, when the key comes
    };
    const std::vector<Case> cases{
        {"p", Qt::NoModifier, 1},
        {"P", Qt::ShiftModifier, 2},
        {"Alt+p", Qt::AltModifier, 3},
        {"Alt+P", Qt::AltModifier | Qt::ShiftModifier, 4},
        {"Ctrl+p", Qt::ControlModifier, 4},
        {"Ctrl+Alt+p", Qt::ControlModifier | Qt::AltModifier, 4},
        {"Meta+p", Qt::MetaModifier, 4},
        {"Meta+Alt+p", Qt::MetaModifier | Qt::AltModifier, 4},
        // A hidden button answers no key; shown again, it does.
        {"p, Stop hidden", Qt::NoModifier, 4, true},
        {"Alt+p, Stop hidden", Qt::AltModifier, 4, true},
        {"p, Stop shown again", Qt::NoModifier, 5},
    };
    for (const Case& c : cases) {
        // Set anew for each row, so the last row shows the button again after the two hidden ones.
        stop->SetVisible(!c.hidden);
        // The key code is Key_P for both cases of the letter; only the modifiers tell p from P.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, c.modifiers);
        EXPECT_EQ(presses, c.presses) << c.what;
    }
}

} // namespace
