// Just before the first window is shown, the desktop library takes the
// scheme as it stands then, and every widget made so far opens in it: until
// the event loop runs, the toolkit tells no widget of a new application
// palette, so the library tells them itself. The program's forms apply their
// colours again whenever the scheme changes; a widget that nobody recolours
// must still not open in the palette it was made with. The scheme here is
// KDE's, from kdeglobals, which the library reads itself on any platform.

#include "desktop/Desktop.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Name(const QColor& colour)
{
    return colour.name().toStdString();
}

TEST(FirstShow, TheWidgetsMadeBeforeItOpenInTheSchemeItFinds)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // No bus: the scheme comes from the files alone, and nothing waits.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    desktop::Program program;
    program.name = "first-show";
    desktop::Session session(std::move(program));
    auto window = std::make_unique<QWidget>();
    auto* button = new QPushButton(QStringLiteral("Start"), window.get());
    const QColor madeWith = window->palette().color(QPalette::Window);

    // The user picks a dark scheme while the program is still starting.
    {
        QFile kdeglobals(config.path() + QStringLiteral("/kdeglobals"));
        ASSERT_TRUE(kdeglobals.open(QIODevice::WriteOnly));
        kdeglobals.write("[Colors:Window]\nBackgroundNormal=42,46,50\nForegroundNormal=252,252,252\n");
    }
    session.BeforeFirstShow();

    const QPalette scheme = QApplication::palette();
    ASSERT_EQ(Name(scheme.color(QPalette::Window)), "#2a2e32") << "the scheme was not taken";
    ASSERT_NE(Name(madeWith), "#2a2e32");
    for (QWidget* widget : {window.get(), static_cast<QWidget*>(button)})
        for (const QPalette::ColorRole role :
             {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText, QPalette::Highlight})
            EXPECT_EQ(Name(widget->palette().color(role)), Name(scheme.color(role)))
                << widget->metaObject()->className() << ", role " << int(role);
    window.reset();
}

} // namespace
