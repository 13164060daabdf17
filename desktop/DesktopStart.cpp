#include "desktop/DesktopStart.h"

#include "desktop/Kde.h"
#include "desktop/Qt6ct.h"
#include "desktop/SessionBus.h"
#include "desktop/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QStyle>
#include <QTranslator>
#include <QVersionNumber>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace desktop {

namespace {

// When the start's questions to the desktop must all be answered: the bus
// and the compositor are asked side by side, within one deadline from the
// start (kQuestionsDeadline says why it is what it is).
Clock::time_point questionsEnd;

std::chrono::milliseconds UntilQuestionsEnd()
{
    return std::chrono::milliseconds(Remaining(questionsEnd));
}

// What the toolkit's Wayland platform will read when it frames the window.
DecorationFacts ToolkitDecorationFacts()
{
    DecorationFacts facts;
    facts.desktopDecides = QLibraryInfo::version() >= QVersionNumber(6, 8);
    facts.desktop = ToolkitDesktopNames();
    facts.requested = qgetenv("QT_WAYLAND_DECORATION").toStdString();
    facts.disabled = qgetenv("QT_WAYLAND_DISABLE_WINDOWDECORATION").toInt() != 0;
    facts.plugins = DecorationPluginsShipped();
    return facts;
}

// What decides the platform. The compositor is asked only where the
// toolkit would try Wayland and the user has not chosen a platform.
PlatformFacts ReadPlatformFacts()
{
    PlatformFacts facts;
    facts.chosenByUser = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    facts.waylandTried = ToolkitTriesWayland();
    facts.xDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!facts.chosenByUser && facts.waylandTried) {
        facts.frames = AskWaylandFrames(UntilQuestionsEnd());
        if (facts.frames == WaylandFrames::ByClient)
            facts.toolkitFrame = FrameTheToolkitDraws(ToolkitDecorationFacts());
    }
    return facts;
}

// Where there is no session bus to find, libdbus (below the toolkit's bus
// module and the accessibility bridge) and GLib (below the GTK platform
// theme) would each start one of their own through dbus-launch, which
// outlives the program and leaves its address under ~/.dbus; where a bus
// socket is there but its server never answers, either would wait on it for
// ever. Both read the address from the environment, so there it names no
// bus at all for the whole run: whatever asks, and whenever, gets no bus at
// once, and a user with no bus has no portal and no screen reader to lose.
// The program starts no other program, so no other process sees it. A bus
// that refuses the login fails as fast in the toolkit's connection, but the
// portal and the screen reader are lost there all the same, so it is no bus
// either, and the user is told.
void DisableSessionBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // GTK, below the GTK platform theme, would start its accessibility
    // bridge all the same, which finds no screen reader without a bus and
    // keeps what it copied for the search.
    qputenv("NO_AT_BRIDGE", "1");
}

// The toolkit's accessibility bridge takes AT_SPI_BUS_ADDRESS over every
// other way of finding the accessibility bus (Qt 6.4 to 6.8), and connects
// to it as it starts, waiting out libdbus's 25 s on a bus that never
// answers, and for ever on one that never accepts; "disabled:" is an
// address that libdbus refuses at once, so the bridge is left with no bus
// and asks the session bus's accessibility service nothing. GTK's bridge, below the GTK platform
// theme, would take the same address first, so it is not started at all.
void DisableAccessibilityBus()
{
    qputenv("AT_SPI_BUS_ADDRESS", "disabled:");
    qputenv("NO_AT_BRIDGE", "1");
}

QtMessageHandler toolkitHandler = nullptr;

// If the toolkit cannot open its display it ends with a fatal message, which
// would abort with a core dump; one plain line and exit code 1 say it better.
// Every other message goes on at once as the toolkit would print it, so that
// none is lost on whatever way the start ends.
void ExitPlainlyOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        TellUser("cannot open a display to show the window on");
        std::_Exit(1);
    }
    toolkitHandler(type, context, text);
}

// Japanese form fonts of the classic platform and the Debian fonts that look
// like them: proportional gothic for proportional gothic.
void SubstituteFonts()
{
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"));
}

// The texts that come from the toolkit rather than the program, a message
// box's buttons and the scroll bar's menu, are the system's own and so in
// the user's language; the program's own texts stay as they are. A language
// the toolkit has no translation for keeps its English, without a word.
std::unique_ptr<QTranslator> LoadToolkitTexts()
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace

// The toolkit loads decorations from wayland-decoration-client under each
// of its plugin folders, QT_PLUGIN_PATH's first. A plugin's keys are in its
// metadata; the toolkit's own two are known here by their files, so that
// nothing is opened before the toolkit exists, and any other is taken to
// be named as its file, as such plugins are.
std::vector<std::string> DecorationPluginsShipped()
{
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders += QLibraryInfo::path(QLibraryInfo::PluginsPath);
    std::vector<std::string> keys;
    for (const QString& folder : folders) {
        const QDir plugins(folder + QStringLiteral("/wayland-decoration-client"));
        const QStringList files =
            plugins.entryList({QStringLiteral("lib*.so")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& file : files) {
            const std::string name = file.mid(3, file.size() - 6).toStdString();
            if (name == "adwaita")
                keys.insert(keys.end(), {"adwaita", "gnome"});
            else
                keys.push_back(name);
        }
    }
    return keys;
}

// As the toolkit's platform services read the desktop (Qt 6.4 and 6.8
// alike). A session file named by DESKTOP_SESSION is read only where it is
// a regular file: a pipe there would hold the start.
std::string ToolkitDesktopNames()
{
    const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP");
    if (!current.isEmpty())
        return current.toUpper().toStdString();
    if (!qEnvironmentVariableIsEmpty("KDE_FULL_SESSION"))
        return "KDE";
    if (!qEnvironmentVariableIsEmpty("GNOME_DESKTOP_SESSION_ID"))
        return "GNOME";
    QByteArray session = qgetenv("DESKTOP_SESSION");
    const qsizetype slash = session.lastIndexOf('/');
    if (slash != -1) {
        // Read as every settings file is, so that a pipe there cannot hold
        // the start.
        const SettingsRead read = ReadSettingsFile(QFile::decodeName(session + ".desktop"));
        if (read.bytes) {
            const std::optional<QString> names = IniEntry(QString::fromUtf8(*read.bytes),
                                                          u"Desktop Entry", u"DesktopNames");
            if (names && !names->isEmpty())
                return names->toStdString();
        }
        session = session.mid(slash + 1);
    }
    if (session == "gnome")
        return "GNOME";
    if (session == "xfce")
        return "XFCE";
    if (session == "kde")
        return "KDE";
    return "UNKNOWN";
}

// The toolkit takes no frame where decorations are turned off, none where
// it finds no plugin, the one named by QT_WAYLAND_DECORATION where that is
// found, and else (from Qt 6.8) Adwaita where one of the desktop's names is
// exactly GNOME, dropping it on any other desktop; what is left, the first
// found. Before 6.8 the first found is all there is to it.
ToolkitFrame FrameTheToolkitDraws(const DecorationFacts& facts)
{
    const auto found = [&facts](const std::string& key) {
        return std::find(facts.plugins.begin(), facts.plugins.end(), key) != facts.plugins.end();
    };
    const auto nativeLooking = [](const std::string& key) { return key == "adwaita" || key == "gnome"; };
    if (facts.disabled)
        return ToolkitFrame::ChosenByUser;
    if (facts.plugins.empty())
        return ToolkitFrame::Generic;
    if (!facts.requested.empty() && found(facts.requested))
        return ToolkitFrame::ChosenByUser;
    if (!facts.desktopDecides)
        return nativeLooking(facts.plugins.front()) ? ToolkitFrame::NativeLooking : ToolkitFrame::Generic;
    const QList<QByteArray> names = QByteArray::fromStdString(facts.desktop).split(':');
    if (names.contains("GNOME") && (found("adwaita") || found("gnome")))
        return ToolkitFrame::NativeLooking;
    return ToolkitFrame::Generic;
}

// The toolkit's own order of platforms (Qt 6.4 to 6.8): Wayland first
// where either is so, then X11 where DISPLAY is set, then its built-in
// default, X11. XDG_SESSION_TYPE=x11 takes nothing away.
bool ToolkitTriesWayland()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

Platform ChoosePlatform(const PlatformFacts& facts)
{
    if (facts.chosenByUser)
        return Platform::ToolkitDefault;
    if (!facts.waylandTried)
        return facts.xDisplay ? Platform::ToolkitDefault : Platform::None;
    switch (facts.frames) {
    case WaylandFrames::NoCompositor:
        return facts.xDisplay ? Platform::X11 : Platform::None;
    case WaylandFrames::ByCompositor:
        return Platform::ToolkitDefault;
    case WaylandFrames::ByClient:
        if (facts.toolkitFrame != ToolkitFrame::Generic)
            return Platform::Wayland;
        return facts.xDisplay ? Platform::X11 : Platform::ToolkitDefault;
    }
    return Platform::ToolkitDefault;
}

namespace {

// Where the compositor draws no window frames, the toolkit draws a generic
// one of its own that looks like no other window there (mutter, GNOME's
// compositor, is such a one); on XWayland the compositor frames the window
// as its own. So the program goes to X11 there when an X server is at hand,
// unless the toolkit would draw a frame like the desktop's, or the one the
// user asked it for. Where the compositor draws frames (KWin, sway),
// Wayland is right: on XWayland the window would be scaled up and blurred.
// A compositor that does not answer is none: the toolkit would wait on it
// for ever, or end the program when it closes.
void DecidePlatform(const StartFacts& facts, StartPlan& plan)
{
    // The line names the socket asked, so that nobody looks for a variable
    // that is not there.
    const std::string where =
        facts.waylandDisplaySet ? "WAYLAND_DISPLAY" : "wayland-0 (WAYLAND_DISPLAY is not set)";
    plan.platform = ChoosePlatform(facts.platform);
    if (plan.platform == Platform::X11 && facts.platform.frames == WaylandFrames::NoCompositor)
        plan.lines.push_back("no Wayland compositor answered at " + where + "; the window opens on X11");
    if (plan.platform != Platform::None)
        return;
    plan.noDisplay = facts.platform.waylandTried
        ? "no Wayland compositor answered at " + where +
            " and no X display is set: cannot open a display to show the window on"
        : "cannot open a display to show the window on";
}

// Where there is no session bus to find, libdbus (below the toolkit's bus
// module and the accessibility bridge) and GLib (below the GTK platform
// theme) would each start one of their own through dbus-launch, which
// outlives the program and leaves its address under ~/.dbus; where a bus
// socket is there but its server never answers, either would wait on it for
// ever. So there the start names no bus at all for the whole run: whatever
// asks, and whenever, gets no bus at once, and a user with no bus has no
// portal and no screen reader to lose. A bus that refuses the login fails as
// fast in the toolkit's connection, but the portal and the screen reader are
// lost there all the same, so it is no bus either, and the user is told.
void DecideBus(const SessionBusAnswer& bus, StartPlan& plan)
{
    switch (bus.bus) {
    case SessionBus::Answers:
        return;
    case SessionBus::Untried:
        if (!bus.detail.empty())
            plan.lines.push_back("cannot ask the session bus (" + bus.detail + "); leaving it to the toolkit");
        return;
    case SessionBus::Silent:
        plan.lines.push_back(
            "the session bus did not answer in time; going on without it (no desktop portal, no screen reader)");
        break;
    case SessionBus::Refused:
        plan.lines.push_back("the session bus refused the login (" + bus.detail +
                             "); going on without it (no desktop portal, no screen reader)");
        break;
    case SessionBus::Missing:
        break;
    }
    plan.keepBus = false;
}

// An accessibility bus named in the environment that does not let the
// program log in is no bus, as the session bus is not: a screen reader
// cannot be reached through it, and the bridges would wait on it before the
// window opens. One that cannot be reached at all fails as fast in the
// bridges as here, and is left to them.
void DecideAccessibilityBus(const SessionBusAnswer& bus, StartPlan& plan)
{
    switch (bus.bus) {
    case SessionBus::Answers:
    case SessionBus::Missing:
        return;
    case SessionBus::Untried:
        if (!bus.detail.empty())
            plan.lines.push_back("cannot ask the accessibility bus (" + bus.detail + "); leaving it to the toolkit");
        return;
    case SessionBus::Silent:
        plan.lines.push_back("the accessibility bus (AT_SPI_BUS_ADDRESS) did not answer in time; going on without "
                             "it (no screen reader)");
        break;
    case SessionBus::Refused:
        plan.lines.push_back("the accessibility bus (AT_SPI_BUS_ADDRESS) refused the login (" + bus.detail +
                             "); going on without it (no screen reader)");
        break;
    }
    plan.keepAccessibilityBus = false;
}

// Where the accessibility service on the session bus does not answer, the
// toolkit's bridge would wait on it twice over before the window opens; an
// accessibility bus named as disabled keeps the bridge from asking it. Where
// it says a screen reader is on, the bridge connects to the bus whose
// address it hands out once the window is up, and the window hangs while
// it waits there: a bus there that does not let the program log in is no
// bus, as the one AT_SPI_BUS_ADDRESS names is not. One that cannot be
// reached at all fails as fast in the bridge, and is left to it.
void DecideAccessibilityService(const SessionBusAnswer& bus, StartPlan& plan)
{
    if (bus.accessibilityService == AccessibilityService::Silent) {
        plan.lines.push_back("the accessibility service on the session bus (org.a11y.Bus) did not answer in time; "
                             "going on without it (no screen reader)");
        plan.keepAccessibilityBus = false;
        return;
    }
    switch (bus.handedBus) {
    case SessionBus::Answers:
    case SessionBus::Missing:
    case SessionBus::Untried:
        return;
    case SessionBus::Silent:
        plan.lines.push_back("the accessibility bus that org.a11y.Bus names did not answer in time; going on "
                             "without it (no screen reader)");
        break;
    case SessionBus::Refused:
        plan.lines.push_back("the accessibility bus that org.a11y.Bus names refused the login (" + bus.handedDetail +
                             "); going on without it (no screen reader)");
        break;
    }
    plan.keepAccessibilityBus = false;
}

// A platform theme that would wait for ever on a settings file is kept off:
// KDE's by building the toolkit without the desktop's settings, as on a
// desktop it does not know; qt6ct by building it on the theme it would pick
// without qt6ct.
void DecideThemeSettings(const StartFacts& facts, StartPlan& plan)
{
    if (facts.kdeSettingsWouldBlock) {
        plan.desktopSettings = false;
        plan.lines.push_back("a KDE settings file (kdeglobals) is not a regular file; the window opens without the "
                             "desktop's KDE settings");
    }
    if (facts.qt6ctSettingsWouldBlock) {
        plan.qt6ct = false;
        plan.lines.push_back("a qt6ct settings file is not a regular file; the window opens without qt6ct's settings");
    }
}

StartFacts ReadStartFacts(SessionBusQuestion& busQuestion, SessionBusQuestion& accessibilityQuestion)
{
    StartFacts facts;
    facts.platform = ReadPlatformFacts();
    facts.waylandDisplaySet = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    facts.bus = busQuestion.Answer(questionsEnd);
    facts.accessibilityBus = accessibilityQuestion.Answer(questionsEnd);
    facts.kdeSettingsWouldBlock = KdeSettingsWouldBlock();
    facts.qt6ctSettingsWouldBlock = Qt6ctSettingsWouldBlock();
    return facts;
}

} // namespace

StartPlan DecideStart(const StartFacts& facts)
{
    StartPlan plan;
    DecidePlatform(facts, plan);
    if (!plan.noDisplay.empty())
        return plan;
    DecideBus(facts.bus, plan);
    DecideAccessibilityBus(facts.accessibilityBus, plan);
    DecideAccessibilityService(facts.bus, plan);
    DecideThemeSettings(facts, plan);
    return plan;
}

void TellUser(const std::string& line)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), line.c_str());
    std::fflush(stderr);
}

bool StartToolkit(Toolkit& toolkit, const std::string& name)
{
    // The buses are asked first, each on a thread of its own, and answer
    // while the compositor is asked. The accessibility bus that the
    // desktop's launcher (at-spi-bus-launcher) starts lets a client log in
    // within 27 ms of its address being known, and within 106 ms in a
    // second login, even just started on a machine loaded twice over: the
    // shared deadline keeps it by far, and still keeps one that takes 1 s
    // an answer (3 s for the login).
    questionsEnd = Clock::now() + kQuestionsDeadline;
    SessionBusQuestion busQuestion;
    SessionBusQuestion accessibilityQuestion(AccessibilityBusAddress());
    const StartPlan plan = DecideStart(ReadStartFacts(busQuestion, accessibilityQuestion));
    if (!plan.noDisplay.empty())
        throw NoDisplay(plan.noDisplay);
    for (const std::string& line : plan.lines)
        TellUser(line);

    // The toolkit sees only the program's name, never the real command line,
    // so none of its own options (-platform, -style, -geometry ...) apply;
    // the one it may be given is the start's own choice of platform.
    toolkit.argv0 = name;
    toolkit.argv[0] = toolkit.argv0.data();
    if (plan.platform == Platform::X11 || plan.platform == Platform::Wayland) {
        toolkit.platform = plan.platform == Platform::X11 ? "xcb" : "wayland";
        toolkit.argv[toolkit.argc++] = toolkit.platformOption.data();
        toolkit.argv[toolkit.argc++] = toolkit.platform.data();
    }
    if (!plan.keepBus) {
        DisableSessionBus();
        // The platform theme says in three lines of its own (Qt 6.8) that it
        // found no bus; the start has settled that there is none, and said
        // so where that was news. A user's own QT_LOGGING_RULES still wins.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.theme.dbus=false"));
    }
    if (!plan.keepAccessibilityBus)
        DisableAccessibilityBus();
    if (!plan.desktopSettings)
        QGuiApplication::setDesktopSettingsAware(false);
    if (!plan.qt6ct)
        qunsetenv("QT_QPA_PLATFORMTHEME");

    toolkitHandler = qInstallMessageHandler(ExitPlainlyOnFatal);
    toolkit.application = std::make_unique<QApplication>(toolkit.argc, toolkit.argv);
    qInstallMessageHandler(toolkitHandler);

    toolkit.texts = LoadToolkitTexts();
    SubstituteFonts();
    // The classic look; the colours are the desktop scheme's.
    QApplication::setStyle(QStringLiteral("Windows"));
    return plan.keepBus;
}

} // namespace desktop
