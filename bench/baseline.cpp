// The yardstick for the benchmarks: the smallest Qt 6 Widgets program that
// does the same kind of work as bouncing-ball. A 378 x 446 window in the
// "Windows" style with its standard palette and IPAPGothic at 12 pixels, one
// push button that starts and stops the ball, a label in the Japanese font,
// and a 25-pixel child widget that paints a circle and is moved every 20 ms
// by a precise timer. Everything else the real program has (a panel, a colour
// chooser, a scroll bar, a component layer) is left out on purpose, so that
// what the real program costs beyond this is the price of its extras.
//
// With BENCH_BASELINE_CONTROLS=1 in the environment it also has those extras
// as plain Qt widgets at the real program's places: the ball on an opaque
// panel, a group of eight radio buttons, two more buttons and a scroll bar.
// That variant only gives context to the instruction count: what the real
// program costs beyond it is the price of the component layer alone.
//
// With BENCH_BASELINE_INTEGER_CIRCLE=1 it draws the circle on the toolkit's
// integer path instead, drawEllipse(0, 0, 24, 24) with a one-pixel pen: the
// cheapest way plain Qt draws it, and the yardstick for the real program's
// ball, which is drawn once and then only copied.

#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <tuple>

namespace {

class Ball : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A white disc with a one-pixel black outline that touches the widget's
    // edges, stroked on every paint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::white);
        if (integerPath_)
            painter.drawEllipse(0, 0, width() - 1, height() - 1);
        else
            painter.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
    }

private:
    const bool integerPath_ = qEnvironmentVariableIsSet("BENCH_BASELINE_INTEGER_CIRCLE");
};

// The field the ball bounces in, in window coordinates, and the speed: the
// same numbers as the real program's panel and default speed.
constexpr QRect kField(32, 16, 337, 225);
constexpr int kBallSize = 25;
constexpr int kSpeed = 10;

// One step of the same bounce rule as the real program's: per axis, turn
// back at or past the far limit, then forward at or before zero, then move.
int Step(int position, int limit, int& direction)
{
    if (position >= limit)
        direction = -1;
    if (position <= 0)
        direction = +1;
    return position + direction * kSpeed;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (QStyle* style = QApplication::setStyle(QStringLiteral("Windows")))
        QApplication::setPalette(style->standardPalette());

    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.resize(378, 446);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    window.setFont(font);

    QLabel label(QStringLiteral("速さ＝10"), &window);
    label.setGeometry(32, 248, 60, 12);

    // At the real program's Start button; one click starts, the next stops.
    QPushButton button(QStringLiteral("Start"), &window);
    button.setObjectName(QStringLiteral("button"));
    button.setGeometry(40, 272, 129, 49);

    // The ball's parent and where the field's origin is in it.
    QWidget* field = &window;
    QPoint origin = kField.topLeft();
    if (qEnvironmentVariableIsSet("BENCH_BASELINE_CONTROLS")) {
        auto* panel = new QWidget(&window);
        panel->setGeometry(kField);
        panel->setAutoFillBackground(true);
        field = panel;
        origin = QPoint(0, 0);
        for (auto [caption, y, height] : {std::tuple{"Stop", 328, 41}, {"Close", 376, 49}})
            (new QPushButton(QString::fromLatin1(caption), &window))->setGeometry(40, y, 129, height);
        auto* group = new QGroupBox(QStringLiteral("Color"), &window);
        group->setGeometry(240, 272, 81, 153);
        int y = 13;
        for (const char* item : {"Red", "Blue", "Green", "Yellow", "White", "Black", "Purple", "Lime"}) {
            auto* radio = new QRadioButton(QString::fromLatin1(item), group);
            radio->setGeometry(8, y, 71, 17);
            radio->setChecked(y == 13 + 4 * 17);
            y += 17;
        }
        (new QScrollBar(Qt::Horizontal, &window))->setGeometry(184, 248, 185, 17);
    }

    Ball ball(field);
    ball.setObjectName(QStringLiteral("ball"));
    QPoint at(128, 32); // inside the field
    ball.setGeometry(origin.x() + at.x(), origin.y() + at.y(), kBallSize, kBallSize);

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(20);
    int dx = +1, dy = +1;
    QObject::connect(&timer, &QTimer::timeout, &ball, [&] {
        at.rx() = Step(at.x(), kField.width() - kBallSize, dx);
        at.ry() = Step(at.y(), kField.height() - kBallSize, dy);
        ball.move(origin + at);
    });
    QObject::connect(&button, &QPushButton::clicked, &timer, [&] {
        if (timer.isActive())
            timer.stop();
        else
            timer.start();
    });

    window.show();
    return app.exec();
}
