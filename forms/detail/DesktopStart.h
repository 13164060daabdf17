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

#include "forms/detail/WaylandFrames.h"

#include <stdexcept>
#include <string>

namespace forms::detail {

struct ApplicationState;

// What decides the platform, as found before the toolkit exists.
struct PlatformFacts {
    // QT_QPA_PLATFORM is set: the user's choice wins.
    bool chosenByUser = false;
    // XDG_SESSION_TYPE=x11: the toolkit goes to X11 by itself.
    bool x11Session = false;
    bool waylandNamed = false;
    bool xDisplay = false;
    // What the compositor said; looked at only where a Wayland display is
    // named and nothing above has decided.
    WaylandFrames frames = WaylandFrames::NoCompositor;
    // The toolkit ships a decoration plugin that draws a frame like the
    // desktop's own (Qt 6.8's Adwaita one), so that a window framed by the
    // toolkit looks at home where the compositor draws no frames.
    bool nativeLookingFrames = false;
};

enum class Platform {
    // The toolkit's own choice (no option given).
    Toolkits,
    X11,
    Wayland,
    // Nothing to show a window on.
    None,
};

// Whether the toolkit brings the decoration plugin that draws a frame like
// GNOME's (Qt 6.8's libadwaita.so).
bool NativeLookingFramesShipped();

// The platform to start on. Plain value code.
Platform ChoosePlatform(const PlatformFacts& facts);

// Thrown where there is no display to open; its text is the one line to
// print.
class NoDisplay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds the toolkit into `state.toolkit` (under the name `state.title`)
// after asking the desktop what it offers, and sets it up for the classic controls. Returns whether the
// session bus answers, and so may be asked. Throws NoDisplay where the
// program has no display to show its window on.
bool StartToolkit(ApplicationState& state);

} // namespace forms::detail
