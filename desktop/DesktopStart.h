#pragma once

// How the program starts on the desktop it finds: the one start-up unit.
// Session calls StartToolkit once, and it goes in three steps, so that what
// is decided can be tried as plain values:
//
//  1. the facts (ReadStartFacts): a thread is started first to log in on
//     the session bus (connect, authentication, Hello), and another on the
//     accessibility bus where AT_SPI_BUS_ADDRESS names one; meanwhile the
//     Wayland compositor the toolkit would connect to is asked whether it
//     draws window frames, before any toolkit code has connected to it; all within one deadline
//     (kQuestionsDeadline); then the settings files that the toolkit's
//     platform theme would open with a blocking read are looked at;
//  2. the decision (DecideStart, plain value code): the platform, whether
//     each bus is kept, whether the platform theme's settings are kept, and
//     the lines that tell the user what was passed over;
//  3. the start: the lines are printed, the decision is put in the
//     environment and the toolkit's settings, and the toolkit is built, its
//     platform theme and accessibility bridge asking for the bus as they
//     start; then what the program sets up on it: its translations, the
//     fonts that stand in for the classic ones, the classic style.
//
// After it, Session names the program to the desktop, and asks the desktop
// portal for the colour scheme, the one question the program itself puts on
// the bus, only where StartToolkit says that the bus is kept.

#include "desktop/Desktop.h"
#include "desktop/SessionBus.h"
#include "desktop/WaylandFrames.h"

#include <QApplication>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

namespace desktop {

// The toolkit and what it is built with, kept for its lifetime: it keeps a
// reference to its argument count and vector.
struct Toolkit {
    int argc = 1;
    std::string argv0;
    // The platform the toolkit is told to start on, when the start chooses.
    std::string platformOption = "-platform";
    std::string platform;
    char* argv[4] = {nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<QApplication> application;
    // The toolkit's own texts in the user's language, while one is loaded.
    std::unique_ptr<QTranslator> texts;
};

// The frame that the toolkit's Wayland platform draws around a window where
// the compositor draws none.
enum class ToolkitFrame {
    // Its generic frame, which looks like no desktop's own; or no frame at
    // all, where it finds no decoration plugin.
    Generic,
    // The Adwaita plugin's, which looks like GNOME's own.
    NativeLooking,
    // The one the user asked for: a plugin named by QT_WAYLAND_DECORATION,
    // or none at all with QT_WAYLAND_DISABLE_WINDOWDECORATION.
    ChosenByUser,
};

// What the toolkit's Wayland platform reads when it picks a window's frame.
struct DecorationFacts {
    // Qt 6.8 and later take the Adwaita plugin where the desktop is GNOME
    // and drop it everywhere else; earlier ones take the first plugin found.
    bool desktopDecides = false;
    // The desktop's names as the toolkit reads them (ToolkitDesktopNames).
    std::string desktop;
    // QT_WAYLAND_DECORATION.
    std::string requested;
    // QT_WAYLAND_DISABLE_WINDOWDECORATION, read as a number, is not 0.
    bool disabled = false;
    // The keys of the decoration plugins found, in the order they are found.
    std::vector<std::string> plugins;
};

// The frame the toolkit would draw. Plain value code.
ToolkitFrame FrameTheToolkitDraws(const DecorationFacts& facts);

// The desktop's names as the toolkit's platform services read them, colon
// separated: XDG_CURRENT_DESKTOP in capitals; or, where it is unset, what
// KDE_FULL_SESSION, GNOME_DESKTOP_SESSION_ID or DESKTOP_SESSION say;
// "UNKNOWN" where nothing does.
std::string ToolkitDesktopNames();

// The keys of the toolkit's decoration plugins under its plugin folders,
// those of QT_PLUGIN_PATH first.
std::vector<std::string> DecorationPluginsShipped();

// What decides the platform, as found before the toolkit exists.
struct PlatformFacts {
    // QT_QPA_PLATFORM is set: the user's choice wins.
    bool chosenByUser = false;
    // The toolkit would try its Wayland platform (ToolkitTriesWayland).
    bool waylandTried = false;
    bool xDisplay = false;
    // What the compositor said; looked at only where the toolkit would try
    // Wayland and the user has not chosen.
    WaylandFrames frames = WaylandFrames::NoCompositor;
    // The frame the toolkit would draw itself (FrameTheToolkitDraws);
    // looked at only where the compositor draws none.
    ToolkitFrame toolkitFrame = ToolkitFrame::Generic;
};

enum class Platform {
    // The toolkit's own choice (no option given).
    ToolkitDefault,
    X11,
    Wayland,
    // Nothing to show a window on.
    None,
};

// Whether the toolkit, left to itself, tries its Wayland platform before
// any other: where WAYLAND_DISPLAY is set at all, even empty, or
// XDG_SESSION_TYPE is "wayland". It then connects where libwayland does,
// to wayland-0 where WAYLAND_DISPLAY is unset.
bool ToolkitTriesWayland();

// The platform to start on. Plain value code.
Platform ChoosePlatform(const PlatformFacts& facts);

// What the start finds on the desktop before the toolkit exists.
struct StartFacts {
    PlatformFacts platform;
    // WAYLAND_DISPLAY is set; where it is not, the compositor asked was
    // wayland-0, as libwayland picks it.
    bool waylandDisplaySet = true;
    SessionBusAnswer bus;
    // The accessibility bus that AT_SPI_BUS_ADDRESS names; Missing where it
    // names none.
    SessionBusAnswer accessibilityBus;
    // KdeSettingsWouldBlock and Qt6ctSettingsWouldBlock.
    bool kdeSettingsWouldBlock = false;
    bool qt6ctSettingsWouldBlock = false;
};

// What the start does about them.
struct StartPlan {
    Platform platform = Platform::ToolkitDefault;
    // The session bus is kept; where it is not, nothing of the program may
    // find it.
    bool keepBus = true;
    // The accessibility bus that AT_SPI_BUS_ADDRESS names is kept; where it
    // is not, neither the toolkit's accessibility bridge nor GTK's may
    // connect to it.
    bool keepAccessibilityBus = true;
    // The toolkit takes the desktop's own settings (KDE's among them).
    bool desktopSettings = true;
    // qt6ct stays the platform theme where it is named.
    bool qt6ct = true;
    // What the user is told, a line each, in this order.
    std::vector<std::string> lines;
    // Where there is nothing to show a window on: the one line that says so,
    // and nothing is started.
    std::string noDisplay;
    bool operator==(const StartPlan&) const = default;
};

// The start's decision. Plain value code.
StartPlan DecideStart(const StartFacts& facts);

// Prints one line for the user on stderr, after the program's name.
void TellUser(const std::string& line);

// Builds the toolkit into `toolkit`, under the program's `name`, after
// asking the desktop what it offers, and sets it up for the classic
// controls. Returns whether the session bus is kept, and so may be asked.
// Throws NoDisplay, its text the one line to print, where the program has
// no display to show its window on.
bool StartToolkit(Toolkit& toolkit, const std::string& name);

} // namespace desktop
