// Starts the layer as the program does, builds the real form, opens it, and
// prints the colours that it opens in, one "name=#rrggbb" pair a line, for the
// environment table in scheme_table.py to compare.
//
//     colours_probe [--release-portal MS]
//
// With --release-portal, a stand-in portal that holds its answers is told,
// just before the window opens, to give them MS later.

#include "forms/TApplication.h"
#include "forms/detail/ToolkitWidget.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPalette>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    Application = new TApplication;
    Application->CreateForm(Form1);
    if (argc == 3 && std::strcmp(argv[1], "--release-portal") == 0 &&
        !ReleasePortal(uint(std::strtoul(argv[2], nullptr, 10)))) {
        delete Application;
        Application = nullptr;
        return 1;
    }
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
    QElapsedTimer opening;
    opening.start();
    Application->Run();
    std::printf("opened=%lld\n", static_cast<long long>(opening.elapsed()));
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
