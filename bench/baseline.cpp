// The yardstick for the benchmarks: the smallest Qt 6 Widgets program that
// does the same kind of work as bouncing-ball. A 378 x 446 window in the
// "Windows" style with its standard palette and IPAPGothic at 12 pixels, one
// push button that starts and stops the ball, a label in the Japanese font,
// and a 25-pixel child widget that paints a circle and is moved every 20 ms
// by a precise timer. Everything else the real program has (a panel, a colour
// chooser, a scroll bar, a component layer) is left out on purpose, so that
// what the real program costs beyond this is the price of its extras.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QWidget>

namespace {

class Ball : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A white disc with a one-pixel black outline that touches the widget's
    // edges, drawn the way the real program draws its ball.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
    }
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

    Ball ball(&window);
    ball.setObjectName(QStringLiteral("ball"));
    QPoint at(128, 32); // inside the field
    ball.setGeometry(kField.x() + at.x(), kField.y() + at.y(), kBallSize, kBallSize);

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(20);
    int dx = +1, dy = +1;
    QObject::connect(&timer, &QTimer::timeout, &ball, [&] {
        at.rx() = Step(at.x(), kField.width() - kBallSize, dx);
        at.ry() = Step(at.y(), kField.height() - kBallSize, dy);
        ball.move(kField.topLeft() + at);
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
