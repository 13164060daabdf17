// An in-process probe for the benchmarks. Linked into a Qt Widgets program
// beside its own sources, it hooks itself into the QApplication constructor
// and watches the program's events through an application-wide event
// filter, so the program's code paths stay exactly as they are: no mock
// timer, no hooks in its handlers. Without BENCH_PROBE_OUT in the
// environment it does nothing at all.
//
// Environment:
//   BENCH_PROBE_OUT  file to write the results to, as one JSON object
//   BENCH_MODE       "startup": stop after the first frame; "run": also click
//                    the start button and record ticks and repaints
//   BENCH_SECONDS    how long "run" records after the click (default 10.5)
//   BENCH_T0_NS      CLOCK_MONOTONIC in ns just before the process was
//                    started, so that start-up includes loading the program
//   BENCH_START      object name of the button that starts the ball
//   BENCH_BALL       object name of the widget that is the ball, or of the
//                    object that stands for it to screen readers where the
//                    ball has no widget of its own (its parent paints it)
//
// What it records:
//   - start-up: from BENCH_T0_NS to the toolkit's construction, to the first
//     paint event, and to the end of the first expose of the window, by when
//     the first frame has been painted and handed to the window system;
//   - every timer event, by receiver and timer id, stamped before delivery,
//     and every socket notifier's activation too, for a beat that comes from
//     a kernel timer read as a file; the source with the most events after
//     the click is the ball's;
//   - per tick of that timer, the area the toolkit repainted (the union of
//     all paint event regions in window coordinates), the sum of the paint
//     events' areas (which counts a pixel once per widget painted there) and
//     the least possible area: the ball's visible rectangles before and after
//     the tick, united. When the loop falls behind and one paint covers the
//     moves of several ticks, that paint is held against all their
//     rectangles, and the ticks that painted nothing of their own are counted.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

std::int64_t NowNs()
{
    // steady_clock is CLOCK_MONOTONIC on Linux, the clock BENCH_T0_NS is read from.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t Area(const QRegion& region)
{
    std::int64_t area = 0;
    for (const QRect& rect : region)
        area += std::int64_t(rect.width()) * rect.height();
    return area;
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The receiver's dynamic class, so that the results show whose timer ticked.
std::string ClassOf(const QObject* object)
{
    const char* mangled = typeid(*object).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : mangled;
    std::free(name);
    return result;
}

QWidget* WidgetNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        if (widget->objectName() == name)
            return widget;
    return nullptr;
}

// The accessible object below `root` whose toolkit object is named `name`,
// depth first.
QAccessibleInterface* AccessibleNamed(QAccessibleInterface* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->object() && root->object()->objectName() == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = AccessibleNamed(root->child(i), name))
            return found;
    return nullptr;
}

struct TickPaint {
    std::int64_t painted; // union of the paint regions, window coordinates
    std::int64_t summed; // sum over the paint events of their areas
    std::int64_t least; // the ball's old and new visible rectangles
};

class Probe : public QObject {
public:
    Probe()
        : out_(qEnvironmentVariable("BENCH_PROBE_OUT"))
        , mode_(qEnvironmentVariable("BENCH_MODE", QStringLiteral("startup")))
        , seconds_(qEnvironmentVariable("BENCH_SECONDS", QStringLiteral("10.5")).toDouble())
        , startName_(qEnvironmentVariable("BENCH_START"))
        , ballName_(qEnvironmentVariable("BENCH_BALL"))
    {
        bool ok = false;
        t0_ = qEnvironmentVariable("BENCH_T0_NS").toLongLong(&ok);
        if (!ok)
            t0_ = NowNs();
        toolkitNs_ = NowNs() - t0_;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
            if (!frameNs_ && object->isWindowType() && static_cast<QWindow*>(object)->isExposed())
                return FirstExpose(object, event);
            break;
        case QEvent::Paint:
            if (object->isWidgetType())
                Painted(static_cast<QWidget*>(object), static_cast<QPaintEvent*>(event));
            break;
        case QEvent::Timer:
            if (recording_)
                Timer(object, static_cast<QTimerEvent*>(event)->timerId());
            break;
        case QEvent::SockAct:
            if (recording_)
                Timer(object, -1);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The window's first expose paints the whole window and flushes it to
    // the window system before it returns, so it is delivered here, inside
    // the probe, to tell when that has happened; the filter then swallows
    // the original, which has been handled.
    bool FirstExpose(QObject* window, QEvent* event)
    {
        frameNs_ = -1; // delivering it below must not come back here
        window->event(event);
        frameNs_ = NowNs() - t0_;
        rssStartupKb_ = ResidentKb();
        if (mode_ == QLatin1String("run"))
            QTimer::singleShot(500, this, [this] { Start(); });
        else
            QTimer::singleShot(0, this, [this] { Finish(); });
        return true;
    }

    void Painted(QWidget* widget, QPaintEvent* event)
    {
        if (!firstPaintNs_)
            firstPaintNs_ = NowNs() - t0_;
        if (!bucketOpen_ || !window_ || widget->window() != window_)
            return;
        const QPoint offset = widget->mapTo(window_, QPoint(0, 0));
        painted_ += event->region().translated(offset);
        summed_ += Area(event->region());
    }

    void Start()
    {
        auto* button = qobject_cast<QAbstractButton*>(WidgetNamed(startName_));
        ball_ = WidgetNamed(ballName_);
        if (button && !ball_)
            ballAccessible_ = AccessibleNamed(QAccessible::queryAccessibleInterface(button->window()), ballName_);
        if (!button || (!ball_ && !ballAccessible_)) {
            error_ = "start button or ball not found by object name";
            Finish();
            return;
        }
        window_ = button->window();
        rssClickKb_ = ResidentKb();
        recording_ = true;
        clickNs_ = NowNs();
        button->click();
        QTimer::singleShot(int(seconds_ * 1000), this, [this] { Finish(); });
    }

    // The ball's rectangle in window coordinates, cut to what its parents
    // let show.
    QRegion BallShown() const
    {
        if (!ball_) {
            // A ball its parent paints: its rectangle and its parents', as
            // screen readers are told them, on the screen.
            const auto inWindow = [this](const QRect& global) {
                return QRect(window_->mapFromGlobal(global.topLeft()), global.size());
            };
            QRect shown = inWindow(ballAccessible_->rect());
            for (QAccessibleInterface* parent = ballAccessible_->parent(); parent; parent = parent->parent()) {
                shown &= inWindow(parent->rect());
                if (parent->object() == window_)
                    break;
            }
            return QRegion(shown);
        }
        QRect shown(ball_->mapTo(window_, QPoint(0, 0)), ball_->size());
        for (QWidget* parent = ball_->parentWidget(); parent; parent = parent->parentWidget()) {
            shown &= QRect(parent->mapTo(window_, QPoint(0, 0)), parent->size());
            if (parent == window_)
                break;
        }
        return QRegion(shown);
    }

    void Timer(QObject* receiver, int id)
    {
        const std::int64_t now = NowNs();
        const auto key = std::make_pair(receiver, id);
        std::vector<std::int64_t>& stamps = stamps_[key];
        stamps.push_back(now);
        // Five ticks make a timer the ball's for the repaint tally; the
        // other timers of a toolkit fire far more rarely than that in 100 ms.
        if (!ballTimer_ && stamps.size() >= 5)
            ballTimer_ = key;
        if (!ballTimer_ || *ballTimer_ != key)
            return;
        const QRegion ball = BallShown();
        if (bucketOpen_ && painted_.isEmpty()) {
            // Nothing painted since the last tick: the next paint covers this
            // tick's move as well.
            ballSpan_ += ball;
            ++unpaintedTicks_;
            return;
        }
        if (bucketOpen_) {
            const QRegion least = ballSpan_ + ball;
            paints_.push_back({Area(painted_), summed_, Area(least)});
            // The first few ticks that painted more than they had to, for a
            // look at what else was painted.
            if (paints_.back().painted > paints_.back().least && excess_.size() < 10)
                excess_.push_back({paints_.size() - 1, painted_.boundingRect(), least.boundingRect(),
                                   (painted_ - least).boundingRect()});
        }
        painted_ = QRegion();
        summed_ = 0;
        ballSpan_ = ball;
        bucketOpen_ = true;
    }

    void Finish()
    {
        recording_ = false;
        Write();
        // Closing the window is how a user ends either program.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows)
            if (window->isVisible())
                window->close();
    }

    void Write() const
    {
        // The ball's timer is, in the end, the one with the most ticks.
        const std::vector<std::int64_t>* ticks = nullptr;
        const QObject* receiver = nullptr;
        std::size_t otherEvents = 0;
        for (const auto& [key, stamps] : stamps_)
            if (!ticks || stamps.size() > ticks->size()) {
                ticks = &stamps;
                receiver = key.first;
            }
        for (const auto& [key, stamps] : stamps_)
            if (&stamps != ticks)
                otherEvents += stamps.size();
        const bool sameTimer = !ballTimer_ || (ticks && &stamps_.at(*ballTimer_) == ticks);

        std::ofstream out(out_.toStdString());
        out << "{\"platform\":\"" << QGuiApplication::platformName().toStdString() << "\"";
        out << ",\"mode\":\"" << mode_.toStdString() << "\"";
        if (!error_.empty())
            out << ",\"error\":\"" << error_ << "\"";
        out << ",\"toolkit_ms\":" << toolkitNs_ / 1e6;
        out << ",\"first_paint_ms\":" << firstPaintNs_ / 1e6;
        out << ",\"first_frame_ms\":" << frameNs_ / 1e6;
        out << ",\"rss_startup_kb\":" << rssStartupKb_;
        if (mode_ == QLatin1String("run")) {
            out << ",\"rss_click_kb\":" << rssClickKb_ << ",\"rss_end_kb\":" << ResidentKb();
            out << ",\"tick_receiver\":\"" << (receiver ? ClassOf(receiver) : std::string()) << "\"";
            out << ",\"other_timer_events\":" << otherEvents;
            out << ",\"unpainted_ticks\":" << unpaintedTicks_;
            out << ",\"paint_timer_is_tick_timer\":" << (sameTimer ? "true" : "false");
            out << ",\"first_tick_after_click_ms\":"
                << (ticks && !ticks->empty() ? (ticks->front() - clickNs_) / 1e6 : -1.0);
            out << ",\"ticks_ns\":[";
            if (ticks)
                for (std::size_t i = 0; i < ticks->size(); ++i)
                    out << (i ? "," : "") << (*ticks)[i] - clickNs_;
            out << "],\"paint\":[";
            for (std::size_t i = 0; i < paints_.size(); ++i)
                out << (i ? "," : "") << '[' << paints_[i].painted << ',' << paints_[i].summed << ','
                    << paints_[i].least << ']';
            out << "],\"excess\":[";
            const auto rect = [&out](const QRect& r) {
                out << '[' << r.x() << ',' << r.y() << ',' << r.width() << ',' << r.height() << ']';
            };
            for (std::size_t i = 0; i < excess_.size(); ++i) {
                out << (i ? "," : "") << "{\"tick\":" << excess_[i].tick << ",\"painted\":";
                rect(excess_[i].painted);
                out << ",\"least\":";
                rect(excess_[i].least);
                out << ",\"beyond\":";
                rect(excess_[i].beyond);
                out << '}';
            }
            out << "]";
        }
        out << "}\n";
    }

    const QString out_;
    const QString mode_;
    const double seconds_;
    const QString startName_;
    const QString ballName_;
    std::int64_t t0_ = 0;
    std::int64_t toolkitNs_ = 0;
    std::int64_t firstPaintNs_ = 0;
    std::int64_t frameNs_ = 0;
    std::int64_t clickNs_ = 0;
    long rssStartupKb_ = -1;
    long rssClickKb_ = -1;
    std::string error_;

    bool recording_ = false;
    QWidget* ball_ = nullptr;
    QAccessibleInterface* ballAccessible_ = nullptr;
    QWidget* window_ = nullptr;
    std::map<std::pair<QObject*, int>, std::vector<std::int64_t>> stamps_;
    std::optional<std::pair<QObject*, int>> ballTimer_;

    bool bucketOpen_ = false;
    QRegion painted_;
    std::int64_t summed_ = 0;
    QRegion ballSpan_; // where the ball has stood since the last paint
    std::size_t unpaintedTicks_ = 0;
    std::vector<TickPaint> paints_;
    struct Excess {
        std::size_t tick;
        QRect painted, least, beyond;
    };
    std::vector<Excess> excess_;
};

void AttachProbe()
{
    if (qEnvironmentVariableIsEmpty("BENCH_PROBE_OUT"))
        return;
    auto* probe = new Probe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(AttachProbe)
