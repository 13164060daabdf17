#pragma once

// Layer-internal: the palette behind the system colours. The desktop's
// colour scheme reaches the layer two ways: through the toolkit's platform
// theme, whose palette is the user's where the desktop hands one over (a KDE
// scheme, qt6ct's custom palette), and through the desktop portal, which
// only says "dark" or "high contrast" and leaves the colours to the
// program. These functions turn both into one palette with every role set.

#include <QColor>
#include <QPalette>

namespace forms::detail {

/// What the desktop portal has said about the scheme; a setting it has not
/// answered stays at its default.
struct PortalSettings {
    enum class Preference { None, Dark, Light };
    Preference preference = Preference::None;
    bool highContrast = false;
    bool operator==(const PortalSettings&) const = default;
};

/// The contrast ratio of two colours as the accessibility guidelines define
/// it, from 1 (the same) to 21 (black and white).
double ContrastRatio(const QColor& a, const QColor& b);

/// The classic palette: `standard` (the style's own) with every role that it
/// leaves open filled with the classic colour, so that nothing of the theme
/// shows through.
QPalette ClassicPalette(const QPalette& standard);

/// The palette to paint with, from the toolkit's palette as the platform
/// theme gives it, what the portal says, and the classic palette.
QPalette SchemePalette(const QPalette& toolkit, const PortalSettings& portal, const QPalette& classic);

} // namespace forms::detail
