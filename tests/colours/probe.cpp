// Starts the layer as the program does, builds the real form, opens it, and
// prints the colours that reach the toolkit, one "name=#rrggbb" pair a line, for the
// environment table in scheme_table.py to compare.

#include "forms/TApplication.h"
#include "forms/detail/Native.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>

#include <cstdio>

namespace {

void Print(const char* name, const QColor& colour)
{
    std::printf("%s=%s\n", name, qPrintable(colour.name()));
}

} // namespace

int main()
{
    Application = new TApplication;
    Application->CreateForm(Form1);
    // The window opens as the program's does, and the loop ends at once.
    // How long that takes shows whether start-up waited for a slow portal.
    const auto end = [] { Application->Terminate(); };
    QMetaObject::invokeMethod(qApp, end, Qt::QueuedConnection);
    QElapsedTimer opening;
    opening.start();
    Application->Run();
    std::printf("opened=%lld\n", static_cast<long long>(opening.elapsed()));
    using forms::detail::ToQColor;
    const QPalette palette = forms::detail::WidgetOf(*Form1).palette();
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
