// A probe for the start-up benchmark on Wayland compositors (startup.py).
// Linked into the real program beside its own sources, it hooks itself into
// the QApplication constructor like Probe.cpp does, but it only watches the
// start: when the window's first expose has been painted and handed to the
// window system, it writes what it saw to a file and leaves the program
// running, so that the benchmark can then ask the buses whether the program
// joined them. Without BENCH_START_OUT in the environment it does nothing.
//
// Environment:
//   BENCH_START_OUT  file to write the results to, as one JSON object; it is
//                    written under another name and renamed into place, so a
//                    reader never sees half of it
//   BENCH_T0_NS      CLOCK_MONOTONIC in ns just before the process was
//                    started, so that start-up includes loading the program
//                    and the questions it asks the desktop before the toolkit
//                    is built
//
// What it writes: the toolkit's platform ("wayland" or "xcb"), the time from
// BENCH_T0_NS to the toolkit's construction and to the end of the first
// expose of a window, and the process id, by which the benchmark finds the
// program on the buses.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <cstdint>

#include <unistd.h>

namespace {

std::int64_t NowNs()
{
    // steady_clock is CLOCK_MONOTONIC on Linux, the clock BENCH_T0_NS is read from.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class StartProbe : public QObject {
public:
    StartProbe()
        : out_(qEnvironmentVariable("BENCH_START_OUT"))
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
        if (done_ || event->type() != QEvent::Expose || !object->isWindowType() ||
            !static_cast<QWindow*>(object)->isExposed())
            return false;
        // The first expose paints the whole window and flushes it to the
        // window system before it returns, so it is delivered here, inside
        // the probe, to tell when that has happened; the filter then
        // swallows the original, which has been handled.
        done_ = true;
        object->event(event);
        Write(NowNs() - t0_);
        return true;
    }

private:
    void Write(std::int64_t frameNs) const
    {
        const QString partial = out_ + QStringLiteral(".partial");
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        const QByteArray text = "{\"platform\":\"" + QGuiApplication::platformName().toUtf8() +
            "\",\"pid\":" + QByteArray::number(static_cast<qint64>(::getpid())) +
            ",\"toolkit_ms\":" + QByteArray::number(toolkitNs_ / 1e6, 'f', 3) +
            ",\"first_frame_ms\":" + QByteArray::number(frameNs / 1e6, 'f', 3) + "}\n";
        file.write(text);
        file.close();
        QFile::remove(out_);
        QFile::rename(partial, out_);
    }

    const QString out_;
    std::int64_t t0_ = 0;
    std::int64_t toolkitNs_ = 0;
    bool done_ = false;
};

void AttachStartProbe()
{
    if (qEnvironmentVariableIsEmpty("BENCH_START_OUT"))
        return;
    auto* probe = new StartProbe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(AttachStartProbe)
