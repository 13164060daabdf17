#pragma once

// Whether a Wayland compositor draws the frames of its clients' windows,
// asked of the compositor itself. Used before the toolkit exists, to choose
// the platform it starts on.

#include <chrono>

namespace desktop {

enum class WaylandFrames {
    // Nothing at WAYLAND_DISPLAY (or wayland-0) answered in time: no socket,
    // a name too long for one, a server that closed, sent what is not the
    // protocol, or did not finish its list of globals before the deadline.
    NoCompositor,
    // The compositor offers server-side decorations: it draws the frames.
    ByCompositor,
    // It offers none: a client draws its own frame.
    ByClient,
};

// One round trip to the compositor's registry, bounded by `deadline` from
// the connect to the last event: its list of globals says whether it offers
// xdg-decoration, the one decoration protocol that the toolkit's Wayland
// client asks for (KDE's own older one it never binds). Prints nothing.
WaylandFrames AskWaylandFrames(std::chrono::milliseconds deadline);

} // namespace desktop
