#include "forms/detail/DesktopStart.h"

#include "forms/detail/ApplicationState.h"
#include "forms/detail/Kde.h"
#include "forms/detail/Qt6ct.h"
#include "forms/detail/SessionBus.h"

#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace forms::detail {

namespace {

using namespace std::chrono_literals;

// Both questions are answered in well under a millisecond by a healthy
// desktop; a server that has not answered in this time is taken for none.
constexpr auto kDeadline = 200ms;

void Say(const std::string& line)
{
    std::fprintf(stderr, "%s: %s\n", ExecutableTitle().c_str(), line.c_str());
    std::fflush(stderr);
}

// Where the compositor draws no window frames, the toolkit draws a generic
// one of its own that looks like no other window there (mutter, GNOME's
// compositor, is such a one); on XWayland the compositor frames the window
// as its own. So the program goes to X11 there when an X server is at hand,
// unless the toolkit brings a frame like the desktop's. Where the
// compositor draws frames (KWin, sway), Wayland is right: on XWayland the
// window would be scaled up and blurred. A compositor that does not answer
// is none: the toolkit would wait on it for ever, or end the program when it
// closes.
std::string PlatformArgument()
{
    PlatformFacts facts;
    facts.chosenByUser = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    facts.x11Session = qgetenv("XDG_SESSION_TYPE") == "x11";
    facts.waylandNamed = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    facts.xDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!facts.chosenByUser && !facts.x11Session && facts.waylandNamed) {
        facts.frames = AskWaylandFrames(kDeadline);
        if (facts.frames == WaylandFrames::ByClient)
            facts.nativeLookingFrames = NativeLookingFramesShipped();
    }
    switch (ChoosePlatform(facts)) {
    case Platform::Toolkits:
        return {};
    case Platform::X11:
        if (facts.frames == WaylandFrames::NoCompositor)
            Say("no Wayland compositor answered at WAYLAND_DISPLAY; the window opens on X11");
        return "xcb";
    case Platform::Wayland:
        return "wayland";
    case Platform::None:
        break;
    }
    if (facts.waylandNamed)
        throw NoDisplay("no Wayland compositor answered at WAYLAND_DISPLAY and no X display is set: "
                        "cannot open a display to show the window on");
    throw NoDisplay("cannot open a display to show the window on");
}

// Where there is no session bus to find, libdbus (below the toolkit's bus
// module and the accessibility bridge) and GLib (below the GTK platform
// theme) would each start one of their own through dbus-launch, which
// outlives the program and leaves its address under ~/.dbus; where a bus
// socket is there but its server never answers, either would wait on it for
// ever. Both read the address from the environment, so there it names no
// bus at all for the whole run: whatever asks, and whenever, gets no bus at
// once, and a user with no bus has no portal and no screen reader to lose.
// The program starts no other program, so no other process sees it.
bool SettleSessionBus()
{
    switch (AskSessionBus(kDeadline)) {
    case SessionBus::Answers:
    case SessionBus::Untried:
        return true;
    case SessionBus::Silent:
        Say("the session bus did not answer in time; going on without it (no desktop portal, no screen reader)");
        break;
    case SessionBus::Missing:
        break;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // GTK, below the GTK platform theme, would start its accessibility
    // bridge all the same, which finds no screen reader without a bus and
    // keeps what it copied for the search.
    qputenv("NO_AT_BRIDGE", "1");
    return false;
}

QtMessageHandler toolkitHandler = nullptr;
bool busSettledMissing = false;

// If the toolkit cannot open its display it ends with a fatal message, which
// would abort with a core dump; one plain line and exit code 1 say it better.
// Every other message goes on at once as the toolkit would print it, so that
// none is lost on whatever way the start ends; only the platform theme's
// three lines on a bus it found missing (Qt 6.8) are left out, since the
// layer has settled that there is none, and said so where that was news.
void PlainFatal(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        Say("cannot open a display to show the window on");
        std::_Exit(1);
    }
    if (busSettledMissing && context.category && std::strcmp(context.category, "qt.qpa.theme.dbus") == 0)
        return;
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
// of its plugin folders.
bool NativeLookingFramesShipped()
{
    QStringList folders = {QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    folders += qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (QFileInfo(folder + QStringLiteral("/wayland-decoration-client/libadwaita.so")).isFile())
            return true;
    }
    return false;
}

Platform ChoosePlatform(const PlatformFacts& facts)
{
    if (facts.chosenByUser || facts.x11Session)
        return Platform::Toolkits;
    if (!facts.waylandNamed)
        return facts.xDisplay ? Platform::Toolkits : Platform::None;
    switch (facts.frames) {
    case WaylandFrames::NoCompositor:
        return facts.xDisplay ? Platform::X11 : Platform::None;
    case WaylandFrames::ByCompositor:
        return Platform::Toolkits;
    case WaylandFrames::ByClient:
        if (facts.nativeLookingFrames)
            return Platform::Wayland;
        return facts.xDisplay ? Platform::X11 : Platform::Toolkits;
    }
    return Platform::Toolkits;
}

bool StartToolkit(ApplicationState& state)
{
    // The toolkit sees only the program's name, never the real command line,
    // so none of its own options (-platform, -style, -geometry ...) apply;
    // the one it may be given is the layer's own choice of platform.
    state.argv0 = state.title;
    state.argv[0] = state.argv0.data();
    state.platform = PlatformArgument();
    if (!state.platform.empty()) {
        state.argv[state.argc++] = state.platformOption.data();
        state.argv[state.argc++] = state.platform.data();
    }
    const bool bus = SettleSessionBus();
    busSettledMissing = !bus;
    KeepOffUnreadableKdeSettings(Say);
    KeepOffUnreadableQt6ctSettings(Say);

    toolkitHandler = qInstallMessageHandler(PlainFatal);
    state.toolkit = std::make_unique<QApplication>(state.argc, state.argv);
    qInstallMessageHandler(toolkitHandler);

    state.toolkitTexts = LoadToolkitTexts();
    SubstituteFonts();
    // The classic look; the colours are the desktop scheme's.
    QApplication::setStyle(QStringLiteral("Windows"));
    return bus;
}

} // namespace forms::detail
