#pragma once

// Finds the colour scheme that the user chose, from where
// the desktop keeps it rather than from what the toolkit's platform theme
// hands out. A theme's palette says nothing about the user's choice where
// the theme has no scheme to read (it then hands out a stock palette, which
// differs from one toolkit version and theme to the next), and Qt 6.4's own
// KDE theme reads the user's scheme once and never again.

#include "desktop/Kde.h"
#include "desktop/Qt6ct.h"
#include "desktop/SystemColours.h"

#include <optional>

namespace desktop {

// The user's scheme as the desktop keeps it now: qt6ct's custom palette
// where qt6ct is the platform theme, a KDE colour scheme where the program
// follows KDE's, none anywhere else. Each reader keeps what it read last,
// and reads its files again only when they changed.
class UserSchemeReader {
public:
    std::optional<SchemeColours> Read();

private:
    KdeSchemeReader kde_;
    Qt6ctSchemeReader qt6ct_;
};

// The user's scheme, read afresh.
std::optional<SchemeColours> UserScheme();

} // namespace desktop
