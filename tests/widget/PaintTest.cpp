#include "FormFixture.h"

#include <QImage>
#include <QScreen>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <functional>
#include <string>

#include <vector>

namespace {

QColor Role(QPalette::ColorRole role)
{
    return QApplication::palette().color(role);
}

// Gathers what the widgets it watches are asked to repaint.
struct PaintSpy : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// The ball's square as the panel shows it, in device pixels, with how often
// it differs from its mirror image left to right and top to bottom.
struct Mirrors {
    int leftRight = 0;
    int topBottom = 0;
};

Mirrors CompareWithMirrors(const QImage& panel, const QRect& ball)
{
    const qreal dpr = panel.devicePixelRatio();
    const QImage square = panel.copy(QRect((QPointF(ball.topLeft()) * dpr).toPoint(), ball.size() * dpr));
    Mirrors differing;
    const QImage flopped = square.mirrored(true, false);
    const QImage flipped = square.mirrored(false, true);
    for (int y = 0; y < square.height(); ++y)
        for (int x = 0; x < square.width(); ++x) {
            differing.leftRight += square.pixel(x, y) != flopped.pixel(x, y);
            differing.topBottom += square.pixel(x, y) != flipped.pixel(x, y);
        }
    return differing;
}

class Painting : public FormTest {
protected:
    QImage Panel()
    {
        ShowAndActivate();
        QCoreApplication::processEvents();
        return WidgetOf(form->Panel1)->grab().toImage();
    }
};

TEST_F(Painting, PanelHasARaisedOnePixelFrameAndTheBallIsAnOutlinedCircle)
{
    const QImage panel = Panel();
    ASSERT_EQ(panel.size(), QSize(337, 225));
    struct Probe {
        const char* what;
        QPoint at;
        QColor color;
    };
    const QColor white(255, 255, 255), black(0, 0, 0);
    const std::vector<Probe> probes{
        {"frame top", {100, 0}, Role(QPalette::Light)},
        {"frame left", {0, 100}, Role(QPalette::Light)},
        {"frame bottom", {100, 224}, Role(QPalette::Dark)},
        {"frame right", {336, 100}, Role(QPalette::Dark)},
        {"inside", {2, 2}, Role(QPalette::Button)},
        {"inside far corner", {334, 222}, Role(QPalette::Button)},
        // The ball's bounds are 128..152 x 32..56: its circle touches all four sides.
        {"ball centre", {140, 44}, white},
        {"ball left edge", {128, 44}, black},
        {"ball right edge", {152, 44}, black},
        {"ball top edge", {140, 32}, black},
        {"ball bottom edge", {140, 56}, black},
        {"just inside the outline", {130, 44}, white},
        {"outside the circle the panel shows", {128, 32}, Role(QPalette::Button)},
        {"beside the ball", {127, 44}, Role(QPalette::Button)},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(panel.pixelColor(probe.at), probe.color) << probe.what;
}

// The circle, outline and fill, is the same in each mirror image, whatever
// its colour, and touches all four sides of its square.
TEST_F(Painting, TheBallIsTheSameInEachMirrorImage)
{
    for (TColor color : {clWhite, clRed, clBlack}) {
        form->Shape2->Brush()->SetColor(color);
        const QImage panel = Panel();
        const QRect ball(128, 32, 25, 25);
        const Mirrors differing = CompareWithMirrors(panel, ball);
        EXPECT_EQ(differing.leftRight, 0) << "colour " << color;
        EXPECT_EQ(differing.topBottom, 0) << "colour " << color;
        for (const QPoint edge : {QPoint(140, 32), QPoint(140, 56), QPoint(128, 44), QPoint(152, 44)})
            EXPECT_EQ(panel.pixelColor(edge), QColor(0, 0, 0)) << "the outline at " << edge.x() << "," << edge.y();
    }
}

TEST_F(Painting, TheBallTakesTheChosenFill)
{
    for (TColor color : {0x000000FFu, 0x00008000u, 0x00800080u}) {
        form->Shape2->Brush()->SetColor(color);
        const QImage panel = Panel();
        EXPECT_EQ(panel.pixelColor(140, 44), forms::detail::ToQColor(color)) << std::hex << color;
    }
}

TEST_F(Painting, TheBallCoversTheFrameAndIsClippedByThePanel)
{
    struct Case {
        const char* what;
        QPoint ballAt;
        QPoint probe;
        QColor color;
    };
    const QColor white(255, 255, 255), black(0, 0, 0);
    const std::vector<Case> cases{
        {"on the left limit the outline covers the frame", {0, 100}, {0, 112}, black},
        {"past the right limit the fill covers the frame", {324, 100}, {336, 112}, white},
        {"half outside, the inside part shows", {-12, 100}, {0, 112}, white},
        {"wholly outside, nothing shows", {340, 100}, {336, 112}, Role(QPalette::Dark)},
    };
    for (const Case& c : cases) {
        form->Shape2->SetLeft(c.ballAt.x());
        form->Shape2->SetTop(c.ballAt.y());
        const QImage panel = Panel();
        EXPECT_EQ(panel.pixelColor(c.probe), c.color) << c.what;
    }
}

TEST_F(Painting, MovingTheBallRepaintsOnlyWhereItWasAndWhereItGoes)
{
    ShowAndActivate();
    QCoreApplication::processEvents();

    // Watch what the panel is asked to repaint on one tick.
    PaintSpy spy, formSpy;
    WidgetOf(form->Panel1)->installEventFilter(&spy);
    Window()->installEventFilter(&formSpy);
    const QRect from(form->Shape2->Left(), form->Shape2->Top(), 25, 25);
    forms::detail::TestAccess::Tick(*form->Timer1);
    const QRect to(form->Shape2->Left(), form->Shape2->Top(), 25, 25);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    WidgetOf(form->Panel1)->removeEventFilter(&spy);
    Window()->removeEventFilter(&formSpy);

    EXPECT_FALSE(spy.painted.isEmpty());
    EXPECT_TRUE((spy.painted - (QRegion(from) + QRegion(to))).isEmpty())
        << "repainted " << spy.painted.boundingRect().width() << "x" << spy.painted.boundingRect().height();
    // The panel paints every pixel of itself, so nothing of the form beneath
    // it has to be painted first.
    EXPECT_TRUE(formSpy.painted.isEmpty()) << "form repainted " << formSpy.painted.boundingRect().width() << "x"
                                           << formSpy.painted.boundingRect().height();
}

// A handler that writes Left and then Top moves the ball once, as its event
// ends; a write from outside any handler waits for the event loop instead.
// Either way the panel repaints the place the ball left and the place it
// took, and no place in between.
TEST_F(Painting, TheBallMovesOnceWhenTheWritingEventEnds)
{
    ShowAndActivate();
    QCoreApplication::processEvents();
    PaintSpy spy;
    QWidget* panel = WidgetOf(form->Panel1);
    panel->installEventFilter(&spy);
    const auto ballRect = [this] { return QRect(form->Shape2->Left(), form->Shape2->Top(), 25, 25); };

    struct Step {
        const char* what;
        std::function<void()> move;
    };
    const std::vector<Step> steps{
        {"a tick", [this] { forms::detail::TestAccess::Tick(*form->Timer1); }},
        {"Left, then Top, from outside a handler",
         [this] {
             form->Shape2->SetLeft(100);
             form->Shape2->SetTop(50);
         }},
    };
    for (const Step& step : steps) {
        const QRect from = ballRect();
        spy.painted = QRegion();
        step.move();
        const QRect to = ballRect();
        ASSERT_NE(from, to) << step.what;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QRegion expected = QRegion(from) + QRegion(to);
        EXPECT_EQ(spy.painted, expected) << step.what << ": repainted " << spy.painted.boundingRect().width() << "x"
                                         << spy.painted.boundingRect().height();
        const QImage shown = panel->grab().toImage();
        EXPECT_EQ(shown.pixelColor(to.left() + 12, to.top() + 24), QColor(Qt::black)) << step.what;
    }
    panel->removeEventFilter(&spy);
}

} // namespace

namespace {

// Runs only where QT_SCALE_FACTOR is 2 (a test of its own sets it): the
// client area doubles and the drawing is made at the doubled size, so the
// outline stays sharp instead of being blown up from 1x.
TEST(HiDpi, AtScaleFactorTwoTheWindowIsDrawnAtTwiceTheSize)
{
    if (qgetenv("QT_SCALE_FACTOR") != "2")
        GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    TForm1* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    QCoreApplication::processEvents();

    const QImage window = WidgetOf(form)->grab().toImage();
    EXPECT_EQ(window.size(), QSize(756, 892));
    EXPECT_EQ(window.devicePixelRatio(), 2.0);

    // At 2x the ball's outline is two device pixels wide and ends sharply:
    // the row through its middle goes panel, black, black, white.
    const QImage panel = WidgetOf(form->Panel1)->grab().toImage();
    const int y = 2 * 44;
    EXPECT_EQ(panel.pixelColor(2 * 128 - 1, y), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(panel.pixelColor(2 * 128, y), QColor(0, 0, 0));
    EXPECT_EQ(panel.pixelColor(2 * 128 + 1, y), QColor(0, 0, 0));
    EXPECT_EQ(panel.pixelColor(2 * 128 + 2, y), QColor(255, 255, 255));
    const Mirrors differing = CompareWithMirrors(panel, QRect(128, 32, 25, 25));
    EXPECT_EQ(differing.leftRight, 0);
    EXPECT_EQ(differing.topBottom, 0);
    delete form;
}

} // namespace

namespace {

// Moves WINDOW onto SCREEN and tells the toolkit so, as a windowing system
// reports a window that a user dragged there. QWindow::setScreen alone is
// not such a move: the offscreen platform's screens share one virtual
// desktop, so the window is not created anew, and from Qt 6.6 on a window
// keeps the pixel ratio it has until the platform reports a new screen (Qt
// 6.4 worked the ratio out from the window's screen at every call).
void MoveAsThePlatformReports(QWindow* window, QScreen* screen)
{
    window->setFramePosition(screen->geometry().topLeft() + QPoint(40, 40));
    QWindowSystemInterface::handleWindowScreenChanged(window, screen);
    QCoreApplication::processEvents();
}

// Runs only on the offscreen platform with two screens, one scaled by 2
// (widget.TwoScreens). The density comes from the toolkit's own scaling of
// each screen: the offscreen platform's "dpr" of a screen reaches only the
// screen, since from Qt 6.6 on a window's ratio is its platform window's
// (always 1 there) times the toolkit's factor. A window moved to the denser
// screen draws the ball anew at that density, exactly as a window opened
// there does, and does not blow its first picture up.
TEST(TwoScreens, AWindowMovedToADenserScreenDrawsTheBallAnew)
{
    QScreen* plain = nullptr;
    QScreen* dense = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == 1.0)
            plain = screen;
        else if (screen->devicePixelRatio() == 2.0)
            dense = screen;
    }
    if (!plain || !dense)
        GTEST_SKIP() << "needs a screen at 1x and one at 2x";
    const QRect ball(128, 32, 25, 25);
    const auto ballPixels = [&](TForm1* form) {
        const QImage panel = WidgetOf(form->Panel1)->grab().toImage();
        const qreal dpr = panel.devicePixelRatio();
        return panel.copy(QRect((QPointF(ball.topLeft()) * dpr).toPoint(), ball.size() * dpr));
    };
    // A window opens on the screen its place is on, as on any desktop.
    const auto openOn = [](QScreen* screen) {
        TForm1* form = nullptr;
        Application->CreateForm(form);
        WidgetOf(form)->move(screen->geometry().topLeft() + QPoint(40, 40));
        form->Show();
        QCoreApplication::processEvents();
        EXPECT_EQ(WidgetOf(form)->screen(), screen);
        return form;
    };

    TForm1* moved = openOn(plain);
    ASSERT_EQ(WidgetOf(moved)->devicePixelRatio(), 1.0);
    const QImage before = ballPixels(moved);
    ASSERT_EQ(before.size(), QSize(25, 25));

    MoveAsThePlatformReports(WidgetOf(moved)->windowHandle(), dense);
    ASSERT_EQ(WidgetOf(moved)->devicePixelRatio(), 2.0);
    const QImage after = ballPixels(moved);

    TForm1* there = openOn(dense);
    ASSERT_EQ(WidgetOf(there)->devicePixelRatio(), 2.0);
    const QImage fresh = ballPixels(there);
    ASSERT_EQ(fresh.size(), QSize(50, 50));

    EXPECT_EQ(after.size(), fresh.size());
    int differing = 0;
    for (int y = 0; y < std::min(after.height(), fresh.height()); ++y)
        for (int x = 0; x < std::min(after.width(), fresh.width()); ++x)
            differing += after.pixel(x, y) != fresh.pixel(x, y);
    EXPECT_EQ(differing, 0) << "device pixels of the ball unlike those of a window opened on the dense screen";
    // A picture blown up from 1x would be made of 2 x 2 blocks throughout;
    // the circle drawn at 2x is not.
    int unevenBlocks = 0;
    for (int y = 0; y + 1 < after.height(); y += 2)
        for (int x = 0; x + 1 < after.width(); x += 2) {
            const QRgb corner = after.pixel(x, y);
            unevenBlocks += after.pixel(x + 1, y) != corner || after.pixel(x, y + 1) != corner ||
                after.pixel(x + 1, y + 1) != corner;
        }
    EXPECT_GT(unevenBlocks, 0) << "the ball at 2x is the 1x circle scaled up";
    delete there;
    delete moved;
}

} // namespace

namespace {

// A graphic control on any container: the container paints it in its
// place and repaints only its rectangle when its fill changes.
TEST(LoneShape, AnyContainerPaintsItWhereItStands)
{
    TForm window(nullptr);
    window.SetClientWidth(100);
    window.SetClientHeight(80);
    auto* shape = new TShape(&window);
    shape->SetParent(&window);
    shape->SetBounds(10, 20, 25, 25);
    window.Show();
    QCoreApplication::processEvents();
    const auto pixel = [&](int x, int y) { return WidgetOf(&window)->grab().toImage().pixelColor(x, y); };
    EXPECT_NE(pixel(22, 0), QColor(0, 0, 0)) << "above the shape, the form's face";
    EXPECT_EQ(pixel(22, 20), QColor(0, 0, 0)) << "the outline's top";
    EXPECT_EQ(pixel(22, 32), QColor(255, 255, 255)) << "the fill";

    PaintSpy spy;
    WidgetOf(&window)->installEventFilter(&spy);
    shape->Brush()->SetColor(clRed);
    QCoreApplication::processEvents();
    WidgetOf(&window)->removeEventFilter(&spy);
    EXPECT_EQ(spy.painted, QRegion(10, 20, 25, 25));
    EXPECT_EQ(pixel(22, 32), QColor(255, 0, 0));

    delete shape;
}

// Hiding, showing and moving a graphic control to another parent, or off
// any, repaints exactly where it stood and where it stands now, on each
// container; a grab would paint everything anew and could not tell.
TEST(LoneShape, HidingShowingAndReparentingRepaintWhereItStood)
{
    TForm window(nullptr);
    window.SetClientWidth(100);
    window.SetClientHeight(80);
    auto* panel = new TPanel(&window);
    panel->SetParent(&window);
    panel->SetBounds(50, 10, 45, 60);
    auto* shape = new TShape(&window);
    shape->SetParent(&window);
    shape->SetBounds(10, 20, 25, 25);
    window.Show();
    QCoreApplication::processEvents();
    QWidget* const form = WidgetOf(&window);
    QWidget* const field = WidgetOf(panel);
    const QColor face = form->grab().toImage().pixelColor(0, 0);
    const QColor fieldFace = field->grab().toImage().pixelColor(20, 30);
    const QRegion place(10, 20, 25, 25); // in either container
    const QColor white(255, 255, 255);

    struct Step {
        const char* what;
        std::function<void()> change;
        QRegion formPainted;
        QRegion fieldPainted;
        QColor formFill; // at the middle of the place on the form
        QColor fieldFill; // and on the panel
    };
    const std::vector<Step> steps{
        {"hidden", [&] { shape->SetVisible(false); }, place, {}, face, fieldFace},
        {"shown again", [&] { shape->SetVisible(true); }, place, {}, white, fieldFace},
        {"taken off its parent", [&] { shape->SetParent(nullptr); }, place, {}, face, fieldFace},
        {"hidden while off any parent", [&] { shape->SetVisible(false); }, {}, {}, face, fieldFace},
        {"shown while off any parent", [&] { shape->SetVisible(true); }, {}, {}, face, fieldFace},
        {"put back", [&] { shape->SetParent(&window); }, place, {}, white, fieldFace},
        {"moved onto the panel", [&] { shape->SetParent(panel); }, place, place, face, white},
        {"hidden on the panel", [&] { shape->SetVisible(false); }, {}, place, face, fieldFace},
        {"moved back while hidden", [&] { shape->SetParent(&window); }, {}, {}, face, fieldFace},
        {"shown on the form", [&] { shape->SetVisible(true); }, place, {}, white, fieldFace},
    };
    for (const Step& step : steps) {
        PaintSpy formSpy, fieldSpy;
        form->installEventFilter(&formSpy);
        field->installEventFilter(&fieldSpy);
        step.change();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        form->removeEventFilter(&formSpy);
        field->removeEventFilter(&fieldSpy);
        const auto size = [](const QRegion& r) {
            return std::to_string(r.boundingRect().width()) + "x" + std::to_string(r.boundingRect().height());
        };
        EXPECT_EQ(formSpy.painted, step.formPainted) << step.what << ": the form repainted " << size(formSpy.painted);
        EXPECT_EQ(fieldSpy.painted, step.fieldPainted)
            << step.what << ": the panel repainted " << size(fieldSpy.painted);
        EXPECT_EQ(form->grab().toImage().pixelColor(22, 32), step.formFill) << step.what;
        EXPECT_EQ(field->grab().toImage().pixelColor(22, 32), step.fieldFill) << step.what;
    }
    delete shape;
}

} // namespace
