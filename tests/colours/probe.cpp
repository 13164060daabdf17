// Starts the layer as the program does, builds the real form, opens it, and
// prints the colours that it opens in, one "name=#rrggbb" pair a line, for the
// environment table in scheme_table.py to compare.
//
//     colours_probe [--release-portal MS]
//
// With --release-portal, a stand-in portal that holds its answers is told,
// just before the window opens, to give them MS later. The moment the
// opening began is printed as "opening=", in microseconds of the system's
// monotonic clock, which the stand-in's own times are read on too: an
// answer given before it was in before the window could wait for it. And
// "preempted=" counts the times the system took the processor from the
// opening before the palette was settled: held up so, the opening may have
// begun to wait only after an answer given after that moment; "release="
// is how many microseconds telling the stand-in took.

#include "forms/TApplication.h"
#include "forms/detail/ToolkitWidget.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEvent>
#include <QPalette>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/resource.h>

namespace {

void Print(const char* name, const QColor& colour)
{
    std::printf("%s=%s\n", name, qPrintable(colour.name()));
}

// Asks the stand-in portal to give its answers MS from now, and waits for it
// to say that it will.
bool ReleasePortal(uint ms)
{
    QDBusMessage release = QDBusMessage::createMethodCall(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.bouncingball.TestPortal", "Release");
    release << ms;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(release, QDBus::Block, 20000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    std::fprintf(stderr, "the stand-in portal did not take Release: %s\n", qPrintable(reply.errorMessage()));
    return false;
}

// How often the system has taken the processor from this thread so far.
long Preempted()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// Counts the preemptions from its making up to the first news of the
// application's palette, which the layer sends once the palette is settled
// and before the window is shown.
class Settled : public QObject {
public:
    long preempted = -1;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (preempted < 0 && event->type() == QEvent::ApplicationPaletteChange)
            preempted = Preempted() - since_;
        return false;
    }

private:
    long since_ = Preempted();
};

} // namespace

int main(int argc, char** argv)
{
    Application = new TApplication;
    Application->CreateForm(Form1);
    // How long telling the stand-in took, there and back through the bus: a
    // measure, taken just before opening, of how long a question on the bus
    // takes now, such as the one the layer asks while it settles.
    QElapsedTimer releasing;
    releasing.start();
    if (argc == 3 && std::strcmp(argv[1], "--release-portal") == 0 &&
        !ReleasePortal(uint(std::strtoul(argv[2], nullptr, 10)))) {
        delete Application;
        Application = nullptr;
        return 1;
    }
    const qint64 released = releasing.nsecsElapsed() / 1000;
    // The window opens as the program's does, and the loop ends at once. The
    // first thing the loop runs sees the palette that the window opened in:
    // an answer that came after is applied only later. How long the opening
    // takes shows whether start-up waited for a slow portal.
    QPalette palette;
    const auto end = [&palette] {
        palette = forms::detail::WidgetOf(*Form1).palette();
        Application->Terminate();
    };
    QMetaObject::invokeMethod(qApp, end, Qt::QueuedConnection);
    Settled settled;
    timespec began{};
    clock_gettime(CLOCK_MONOTONIC, &began);
    qApp->installEventFilter(&settled);
    QElapsedTimer opening;
    opening.start();
    Application->Run();
    std::printf("opened=%lld\n", static_cast<long long>(opening.elapsed()));
    qApp->removeEventFilter(&settled);
    std::printf("opening=%lld\n", static_cast<long long>(began.tv_sec) * 1000000 + began.tv_nsec / 1000);
    std::printf("preempted=%ld\n", settled.preempted);
    std::printf("release=%lld\n", static_cast<long long>(released));
    using forms::detail::ToQColor;
    Print("face", ToQColor(clBtnFace));
    Print("text", ToQColor(clWindowText));
    Print("light", ToQColor(clBtnHighlight));
    Print("shadow", ToQColor(clBtnShadow));
    Print("highlight", palette.color(QPalette::Highlight));
    // The window itself, and the other lines that the style draws bevels with.
    Print("window", palette.color(QPalette::Window));
    Print("windowtext", palette.color(QPalette::WindowText));
    Print("buttontext", palette.color(QPalette::ButtonText));
    Print("midlight", palette.color(QPalette::Midlight));
    Print("mid", palette.color(QPalette::Mid));
    Print("bevelshadow", palette.color(QPalette::Shadow));
    int open = 0;
    const QPalette application = QApplication::palette();
    for (int group = 0; group < 3; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            // NoRole is the toolkit's own: from Qt 6.8 on, a palette never counts it
            // as set, whatever is set on it.
            open += role != QPalette::NoRole &&
                !application.isBrushSet(QPalette::ColorGroup(group), QPalette::ColorRole(role));
    std::printf("open=%d\n", open);
    delete Application;
    Application = nullptr;
    return 0;
}
