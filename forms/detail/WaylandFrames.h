#pragma once

// Whether a Wayland compositor draws the frames of its clients' windows,
// asked of the compositor itself. Used before the toolkit exists, to choose
// the platform it starts on.

namespace forms::detail {

enum class WaylandFrames {
    // No compositor answered at WAYLAND_DISPLAY (or wayland-0).
    NoCompositor,
    // The compositor offers server-side decorations: it draws the frames.
    ByCompositor,
    // It offers none: a client draws its own frame.
    ByClient,
};

// One round trip to the compositor's registry: its list of globals says
// whether it offers the decoration protocols (xdg-decoration, or KDE's own
// older one).
WaylandFrames AskWaylandFrames();

} // namespace forms::detail
