#include "FormFixture.h"

#include "forms/Exception.h"
#include "forms/TTimer.h"

#include <QElapsedTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Counts the ticks that reach the form, and still moves the ball.
class Ticks : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        const TNotifyEvent handler = form->Timer1->OnTimer;
        form->Timer1->OnTimer = [this, handler](TObject* sender) {
            ++count;
            handler(sender);
        };
        ShowAndActivate();
    }
    void TearDown() override
    {
        forms::detail::TestAccess::SetTimerCreationFails(false);
        FormTest::TearDown();
    }

    int TicksDuring(int ms)
    {
        const int before = count;
        QTest::qWait(ms);
        return count - before;
    }

    int count = 0;
};

TEST_F(Ticks, NoneBeforeStartAndOneStreamHoweverOftenStartIsPressed)
{
    EXPECT_EQ(TicksDuring(200), 0);

    Push(form->Button1);
    Push(form->Button1);
    Push(form->Button1);
    // One stream of ticks: they come, no faster than one 20 ms timer makes
    // them, and no slower (see PaceOfTicks).
    const std::optional<TickPace> pace = PaceOfTicks(count, 25);
    ASSERT_TRUE(pace.has_value()) << "no ticks after Start";
    ExpectOneTwentyMsStream(*pace, 25);

    Push(form->Button2);
    const QPoint stopped(form->Shape2->Left(), form->Shape2->Top());
    EXPECT_EQ(TicksDuring(200), 0);
    EXPECT_EQ(QPoint(form->Shape2->Left(), form->Shape2->Top()), stopped);
}

TEST_F(Ticks, FirstTickComesAboutOneIntervalAfterStart)
{
    QElapsedTimer clock;
    Push(form->Button1);
    clock.start();
    while (count == 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    EXPECT_EQ(count, 1);
    EXPECT_GE(clock.elapsed(), 15);
}

// A timer of its own, driven only by the event loop.
class LoneTimer : public testing::Test {
protected:
    void SetUp() override
    {
        timer.SetEnabled(false);
        timer.SetInterval(20);
        timer.OnTimer = [this](TObject*) {
            ++count;
            if (stopOnTick)
                timer.SetEnabled(false);
        };
    }

    int TicksDuring(int ms)
    {
        const int before = count;
        QTest::qWait(ms);
        return count - before;
    }

    // Keeps the loop from running, as a long handler elsewhere would.
    static void HoldUpTheLoop(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    TTimer timer{nullptr};
    int count = 0;
    bool stopOnTick = false;
};

TEST_F(LoneTimer, AHandlerThatStopsItsTimerGetsNoFurtherTick)
{
    stopOnTick = true;
    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return count > 0; }, 10000)) << "no tick at all";
    EXPECT_EQ(TicksDuring(200), 0);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(LoneTimer, IntervalsMissedWhileTheLoopIsHeldUpMakeOneTick)
{
    timer.SetEnabled(true);
    HoldUpTheLoop(110);
    QCoreApplication::processEvents();
    EXPECT_EQ(count, 1);
    // The beat goes on after the late tick.
    EXPECT_TRUE(PaceOfTicks(count, 5).has_value()) << "no ticks after the late one";
}

TEST_F(LoneTimer, StartingAgainBeginsAFreshIntervalWithNoTickLeftOver)
{
    timer.SetEnabled(true);
    HoldUpTheLoop(50); // two intervals pass unseen
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    while (count == 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    EXPECT_EQ(count, 1);
    EXPECT_GE(clock.elapsed(), 15) << "a tick from before the restart was delivered";
}

TEST_F(Ticks, EachTickMovesTheBallByTheSpeedOnBothAxes)
{
    form->ScrollBar1->SetPosition(7);
    const QPoint before(form->Shape2->Left(), form->Shape2->Top());
    forms::detail::TestAccess::Tick(*form->Timer1);
    // From the stored start both directions are +1: right and down.
    const QPoint step = QPoint(form->Shape2->Left(), form->Shape2->Top()) - before;
    EXPECT_EQ(step, QPoint(7, 7));
    // The panel paints the ball at its new place: the bottom of the outline
    // there, and the new fill where the old outline's bottom was.
    QCoreApplication::processEvents();
    const QImage panel = WidgetOf(form->Panel1)->grab().toImage();
    EXPECT_EQ(panel.pixelColor(form->Shape2->Left() + 12, form->Shape2->Top() + 24), QColor(Qt::black));
    EXPECT_EQ(panel.pixelColor(before.x() + 12, before.y() + 24), QColor(Qt::white));
}

TEST_F(Ticks, WithoutATimerStartReportsAndStopThenStartRecovers)
{
    forms::detail::TestAccess::SetTimerCreationFails(true);
    const auto report = DismissReport([&] { Push(form->Button1); });
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->text, QStringLiteral("タイマーを取得できません"));
    EXPECT_EQ(report->title, QString::fromStdString(Application->Title()));
    EXPECT_EQ(report->icon, QMessageBox::Critical);
    EXPECT_TRUE(report->okOnly);

    EXPECT_TRUE(form->Timer1->Enabled()) << "the timer counts as enabled";
    EXPECT_EQ(TicksDuring(200), 0);
    EXPECT_FALSE(DismissReport([&] { Push(form->Button1); }, {}, 200).has_value()) << "a second Start changes nothing";

    forms::detail::TestAccess::SetTimerCreationFails(false);
    Push(form->Button2);
    EXPECT_FALSE(form->Timer1->Enabled());
    Push(form->Button1);
    EXPECT_TRUE(PaceOfTicks(count, 5).has_value()) << "no ticks after Stop and Start";
}

TEST_F(Ticks, AHandlerFailingOnEveryTickKeepsOneReportOpenWhileTicksGoOn)
{
    int calls = 0;
    form->Timer1->OnTimer = [&](TObject*) {
        ++calls;
        throw Exception("毎回");
    };
    int callsWhileOpenBefore = 0;
    int callsWhileOpenAfter = 0;
    int boxesOpen = 0;
    const auto report =
        DismissReport([&] { Push(form->Button1); },
                      [&](QMessageBox&) {
                          callsWhileOpenBefore = calls;
                          // What came is checked below.
                          static_cast<void>(QTest::qWaitFor([&] { return calls - callsWhileOpenBefore > 5; }, 10000));
                          callsWhileOpenAfter = calls;
                          for (QWidget* w : QApplication::topLevelWidgets())
                              boxesOpen += qobject_cast<QMessageBox*>(w) && w->isVisible();
                      });
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->text, QStringLiteral("毎回"));
    EXPECT_GT(callsWhileOpenAfter - callsWhileOpenBefore, 5) << "ticks keep coming behind the report";
    EXPECT_EQ(boxesOpen, 1);

    // Once OK is pressed, the next failure is reported afresh.
    const auto next = DismissReport([] { /* nothing to press: the next tick fails */ });
    EXPECT_TRUE(next.has_value());
    form->Timer1->SetEnabled(false);
}

TEST_F(FormTest, ErrorsOfEveryKindAreReportedAndTheProgramGoesOn)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString text;
    };
    const std::vector<Case> cases{
        {"own error", [] { throw Exception("壊れた"); }, "壊れた"},
        {"out of resources", [] { throw EOutOfResources("足りない"); }, "足りない"},
        {"standard error", [] { throw std::runtime_error("standard"); }, "standard"},
        {"anything else", [] { throw 42; }, "不明な例外が発生しました。"},
    };
    ShowAndActivate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->Button1->OnClick = [&](TObject*) { c.raise(); };
        const auto report = DismissReport([&] { QTest::mouseClick(WidgetOf(form->Button1), Qt::LeftButton); });
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->text, c.text);
        EXPECT_EQ(report->icon, QMessageBox::Critical);
        EXPECT_TRUE(report->okOnly);
        EXPECT_TRUE(Window()->isVisible());
    }
    // After the report the focus goes back where it was. (The window's own
    // activation is the window system's part, tried on a real display.)
    EXPECT_EQ(Window()->focusWidget(), WidgetOf(form->Button1));
}

// A form whose creation event fails: reported, and creation goes on.
class FailingForm : public TForm {
public:
    explicit FailingForm(TComponent* owner)
        : TForm(owner)
    {
        OnCreate = [](TObject*) { throw Exception("作成失敗"); };
    }
};

TEST(FormCreation, AnErrorInTheCreationEventIsReportedAndTheFormStillBecomesMain)
{
    FailingForm* failing = nullptr;
    const auto report = DismissReport([&] { Application->CreateForm(failing); });
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->text, QStringLiteral("作成失敗"));
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(Application->MainForm(), failing);
    delete failing;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

} // namespace
