#pragma once

// What the program takes from a GNOME desktop: the face of its light
// style. GNOME's portal says only whether the user prefers dark, light or
// neither, and GNOME draws its own programs light for the last two; a
// window beside them in the classic grey would be the one that does not
// match.

#include "desktop/SystemColours.h"

#include <optional>

namespace desktop {

// Whether XDG_CURRENT_DESKTOP names GNOME among its desktops, as GNOME's
// own sessions and those built on it (Ubuntu's, GNOME Classic) do.
bool NamesGnome();

// GNOME's light style where the desktop is GNOME's, none anywhere else.
std::optional<SchemeColours> GnomeLightScheme();

} // namespace desktop
