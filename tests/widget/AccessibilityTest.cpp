#include "FormFixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

#include <string>
#include <vector>

namespace {

// The accessible object with this role and name below `root`, depth first.
QAccessibleInterface* Find(QAccessibleInterface* root, QAccessible::Role role, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = Find(root->child(i), role, name))
            return found;
    return nullptr;
}

class Accessibility : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ShowAndActivate();
        root = QAccessible::queryAccessibleInterface(Window());
        ASSERT_NE(root, nullptr);
    }

    QAccessibleInterface* root = nullptr;
};

TEST_F(Accessibility, AScreenReaderFindsEveryControlByRoleAndName)
{
    EXPECT_EQ(root->role(), QAccessible::Window);
    EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("Form1"));

    struct Case {
        QAccessible::Role role;
        QString name;
    };
    const std::vector<Case> cases{
        {QAccessible::Button, "Start"},     {QAccessible::Button, "Stop"},
        {QAccessible::Button, "閉じる(C)"}, // the access key's ampersand is not read out
        {QAccessible::Grouping, "Color"},   {QAccessible::StaticText, "速さ＝10"},
        {QAccessible::ScrollBar, "speed"},  {QAccessible::Pane, "field"},
        {QAccessible::Graphic, "ball"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Find(root, c.role, c.name), nullptr) << c.name.toStdString();

    QAccessibleInterface* ball = Find(root, QAccessible::Graphic, "ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->parent()->text(QAccessible::Name), QStringLiteral("field"));
    EXPECT_FALSE(ball->state().focusable);

    QAccessibleInterface* start = Find(root, QAccessible::Button, "Start");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->state().focused);
}

TEST_F(Accessibility, ColourItemsTellWhichIsChecked)
{
    QAccessibleInterface* group = Find(root, QAccessible::Grouping, "Color");
    ASSERT_NE(group, nullptr);
    const std::vector<QString> names{"Red", "Blue", "Green", "Yellow", "White", "Black", "Purple", "Lime"};
    for (int i = 0; i < 8; ++i) {
        QAccessibleInterface* item = Find(group, QAccessible::RadioButton, names[static_cast<std::size_t>(i)]);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(bool(item->state().checked), i == 4) << i;
    }
}

TEST_F(Accessibility, TheSpeedBarGivesItsValueAndRange)
{
    QAccessibleInterface* bar = Find(root, QAccessible::ScrollBar, "speed");
    ASSERT_NE(bar, nullptr);
    QAccessibleValueInterface* value = bar->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 10);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    form->ScrollBar1->SetPosition(42);
    EXPECT_EQ(value->currentValue().toInt(), 42);
    EXPECT_NE(Find(root, QAccessible::StaticText, "速さ＝42"), nullptr);
}

// A screen reader takes every extent in screen coordinates: the ball is
// where the field shows it, wherever the window and the ball are, and the
// field's child at that point is the ball. (A window manager may place the
// window elsewhere than asked; the screen position is read back each time.)
TEST_F(Accessibility, TheBallsExtentsAreOnTheScreen)
{
    QAccessibleInterface* field = Find(root, QAccessible::Pane, "field");
    QAccessibleInterface* ball = Find(root, QAccessible::Graphic, "ball");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(ball, nullptr);
    QWidget* panel = WidgetOf(form->Panel1);

    struct Case {
        const char* what;
        QPoint window; // the window's top-left corner on the screen
        QPoint ball; // in the field
    };
    const std::vector<Case> cases{
        {"where it starts, the window moved", {200, 120}, {128, 32}},
        {"the window moved again", {340, 260}, {128, 32}},
        {"the ball in the field's top-left corner", {340, 260}, {0, 0}},
        {"the ball near the far corner", {340, 260}, {300, 190}},
    };
    for (const Case& c : cases) {
        Window()->move(c.window);
        form->Shape2->SetLeft(c.ball.x());
        form->Shape2->SetTop(c.ball.y());
        QCoreApplication::processEvents();
        const QRect onScreen(panel->mapToGlobal(c.ball), QSize(25, 25));
        ASSERT_NE(onScreen.topLeft(), c.ball) << c.what << ": the screen and the field must differ";
        EXPECT_EQ(ball->rect(), onScreen) << c.what;
        EXPECT_TRUE(field->rect().contains(ball->rect())) << c.what;
        EXPECT_EQ(field->childAt(onScreen.center().x(), onScreen.center().y()), ball) << c.what;
    }
}

// The toolkit passes accessibility events on only where a screen reader can
// be about: this runs only on a virtual desktop with the accessibility bus
// (a11y.InProcessOnDesktopBus).
TEST_F(Accessibility, ANewSpeedIsAnnounced)
{
    // The bridge to the bus comes up a moment after start.
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000)) << "no accessibility bus";
    static std::vector<std::pair<QObject*, QAccessible::Event>> events;
    events.clear();
    const auto previous = QAccessible::installUpdateHandler(
        [](QAccessibleEvent* event) { events.emplace_back(event->object(), event->type()); });
    form->ScrollBar1->SetPosition(42);
    QAccessible::installUpdateHandler(previous);

    QObject* label = WidgetOf(form->Label1);
    const bool announced = std::any_of(events.begin(), events.end(), [&](const auto& e) {
        return e.first == label && (e.second == QAccessible::NameChanged || e.second == QAccessible::TextUpdated);
    });
    EXPECT_TRUE(announced) << "the label's new text must be announced";
    const bool valueSent = std::any_of(events.begin(), events.end(), [&](const auto& e) {
        return e.first == WidgetOf(form->ScrollBar1) && e.second == QAccessible::ValueChanged;
    });
    EXPECT_TRUE(valueSent);
}

} // namespace
