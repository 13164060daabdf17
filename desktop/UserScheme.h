#pragma once

// Layer-internal: finds the colour scheme that the user chose, from where
// the desktop keeps it rather than from what the toolkit's platform theme
// hands out. A theme's palette says nothing about the user's choice where
// the theme has no scheme to read (it then hands out a stock palette, which
// differs from one toolkit version and theme to the next), and Qt's own KDE
// theme reads the user's scheme once and never again.

#include "desktop/SystemColours.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace desktop {

/// The scheme that the texts of KDE colour settings name (kdeglobals, or a
/// scheme's .colors file), the first text that names a colour winning; none
/// where they name no window colours. A colour that is named but cannot be
/// read is invalid in the result.
std::optional<SchemeColours> KdeScheme(const QStringList& texts);

/// The user's scheme as the desktop keeps it now: a KDE colour scheme on a
/// KDE desktop, or qt6ct's custom palette where qt6ct is the platform theme;
/// none anywhere else.
std::optional<SchemeColours> UserScheme();

} // namespace desktop
