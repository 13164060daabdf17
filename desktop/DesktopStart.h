#pragma once

// Layer-internal: how the program starts on the desktop it finds. The
// application object calls StartToolkit once; everything that asks the
// desktop something before the window shows happens there, in this order:
//
//  1. the platform: a Wayland compositor's registry is asked, with a
//     deadline, whether the compositor draws window frames; no toolkit code
//     has run yet, so nothing else has connected to it;
//  2. the session bus: a child process, made before step 1, must log in on
//     it (connect, authentication, Hello) by the same deadline, or the
//     program runs as it does without one; until this is settled nothing
//     may touch the bus;
//  3. the settings files the toolkit's platform theme would open: one that
//     is not a regular file (a pipe nobody writes) keeps the theme off;
//  4. the toolkit itself, whose platform theme and accessibility bridge may
//     ask for the bus while they start;
//  5. what the layer sets up on the toolkit: its translations, the fonts
//     that stand in for the classic ones, the classic style.
//
// The desktop portal, the one question the layer itself puts on the bus,
// comes after this, and only where StartToolkit says that the bus answers.

#include "desktop/Desktop.h"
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

// Builds the toolkit into `toolkit`, under the program's `name`, after
// asking the desktop what it offers, and sets it up for the classic
// controls. Returns whether the session bus answers, and so may be asked.
// Throws NoDisplay, its text the one line to print, where the program has
// no display to show its window on.
bool StartToolkit(Toolkit& toolkit, const std::string& name);

} // namespace desktop
