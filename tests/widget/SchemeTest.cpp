#include "FormFixture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>

namespace {

// A change of scheme is applied within a frame or two of the ball's timer;
// this leaves room for a loaded machine and none for a change that waits.
constexpr int atOnceMs = 500;

class SchemeChange : public FormTest {
protected:
    // The face of a button, which has no palette of its own: the panel
    // keeps its face in a palette of its own, and would not show a change
    // of the application's.
    QColor ButtonFace()
    {
        QCoreApplication::processEvents();
        return WidgetOf(form->Button2)->grab().toImage().pixelColor(6, 6);
    }

    // Tells the window of a new theme, as the toolkit does when the
    // desktop's theme changes.
    void TellOfNewTheme()
    {
        QEvent news(QEvent::ThemeChange);
        QCoreApplication::sendEvent(Window()->windowHandle(), &news);
    }

    static std::string Name(const QColor& colour) { return colour.name().toStdString(); }
};

// A platform theme may set the application's palette itself when the user
// changes the scheme. The layer's palette, every role of it, takes over
// again at once, and the window shows it without waiting for anything else.
TEST_F(SchemeChange, APaletteSetFromOutsideGivesWayToTheLayersAtOnce)
{
    ShowAndActivate();
    const QColor face = ButtonFace();
    const QColor text = Window()->palette().color(QPalette::WindowText);
    QApplication::setPalette(QPalette(QColor(0xff, 0x00, 0x00), QColor(0x00, 0xff, 0x00)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::palette().color(QPalette::Button) == face && ButtonFace() == face; }, atOnceMs))
        << Name(ButtonFace());
    EXPECT_EQ(Name(QApplication::palette().color(QPalette::Button)), Name(face));
    EXPECT_EQ(Name(QApplication::palette().color(QPalette::Highlight)), "#000080");
    EXPECT_EQ(Name(Window()->palette().color(QPalette::Window)), Name(face));
    EXPECT_EQ(Name(Window()->palette().color(QPalette::WindowText)), Name(text));
}

// A platform theme may give classes of widgets palettes of their own (qt6ct
// gives each of them its palette), and may give them anew with a new theme:
// once the window hears of that theme, every control wears the layer's
// palette again, whichever class the theme picked.
TEST_F(SchemeChange, AThemesPaletteForAClassOfWidgetsGivesWayAtTheNextNewTheme)
{
    ShowAndActivate();
    struct Case {
        const char* className;
        QWidget* widget;
    };
    const Case cases[] = {
        {"QAbstractButton", WidgetOf(form->Button2)},
        {"QRadioButton", RadioItem(0)},
        {"QGroupBox", WidgetOf(form->RadioGroup1)},
        {"QLabel", WidgetOf(form->Label1)},
    };
    const QPalette layers = QApplication::palette();
    QPalette foreign(QColor(0xff, 0x00, 0x00), QColor(0x00, 0xff, 0x00));
    foreign.setColor(QPalette::Highlight, QColor(0xff, 0x00, 0xff));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_NE(c.widget, nullptr);
        QApplication::setPalette(foreign, c.className);
        ASSERT_EQ(Name(c.widget->palette().color(QPalette::Highlight)), "#ff00ff")
            << "the class's palette never reached the control";
        TellOfNewTheme();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return c.widget->palette().color(QPalette::Highlight) == layers.color(QPalette::Highlight) &&
                    c.widget->palette().color(QPalette::Button) == layers.color(QPalette::Button);
            },
            atOnceMs))
            << Name(c.widget->palette().color(QPalette::Highlight)) << " "
            << Name(c.widget->palette().color(QPalette::Button));
        EXPECT_EQ(Name(QApplication::palette(c.className).color(QPalette::Button)),
                  Name(layers.color(QPalette::Button)));
    }
    EXPECT_EQ(Name(ButtonFace()), Name(layers.color(QPalette::Button)));
}

// The user's scheme is read where the desktop keeps it when a window hears
// of a new theme, and only then; a second new theme brings the first back.
TEST_F(SchemeChange, ANewThemeIsTakenWhenTheWindowHearsOfIt)
{
    ShowAndActivate();
    const QColor classic = ButtonFace();
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    {
        QFile kdeglobals(config.path() + QStringLiteral("/kdeglobals"));
        ASSERT_TRUE(kdeglobals.open(QIODevice::WriteOnly));
        kdeglobals.write("[Colors:Window]\nBackgroundNormal=42,46,50\nForegroundNormal=252,252,252\n");
    }
    const auto restore = [](const char* name, bool set, const QByteArray& value) {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    const bool configHomeSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const bool desktopSet = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME"), desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    QTest::qWait(100);
    const QColor unheard = ButtonFace();
    TellOfNewTheme();
    const bool taken = QTest::qWaitFor([&] { return ButtonFace() == QColor(42, 46, 50); }, atOnceMs);
    const QColor seen = ButtonFace();
    restore("XDG_CONFIG_HOME", configHomeSet, configHome);
    restore("XDG_CURRENT_DESKTOP", desktopSet, desktop);
    TellOfNewTheme();
    EXPECT_EQ(Name(unheard), Name(classic)) << "the scheme was taken before the window heard of it";
    EXPECT_TRUE(taken) << Name(seen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ButtonFace() == classic; }, atOnceMs)) << Name(ButtonFace());
}

} // namespace
