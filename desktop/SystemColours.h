#pragma once

// The palette behind the system colours. The desktop's
// colour scheme reaches the program two ways: as a scheme of the user's (a KDE
// colour scheme, qt6ct's custom palette), which names the colours of windows,
// views and the selection, and through the desktop portal, which only says
// "dark", "light" or "high contrast" and leaves the colours to the program.
// These functions turn both into one palette with every role set, its bevel
// lines worked out from the face so that a raised control looks raised in
// any scheme.

#include <QColor>
#include <QPalette>

#include <optional>

namespace desktop {

// What the desktop portal has said about the scheme; a setting it has not
// answered stays at its default.
struct PortalSettings {
    enum class Preference { None, Dark, Light };
    Preference preference = Preference::None;
    bool highContrast = false;
    // Whether the portal has told its colour scheme at all: "no preference"
    // is an answer, which a desktop draws in its own light style, while a
    // portal that is not there or answers wrongly says nothing.
    bool schemeTold = false;
    bool operator==(const PortalSettings&) const = default;
};

// The colours of a scheme that the user chose: the window's face and text,
// a view's background and text, and the selection's.
struct SchemeColours {
    QColor face, text, base, baseText, highlight, highlightedText;
    bool operator==(const SchemeColours&) const = default;
};

// The relative luminance of a colour as the accessibility guidelines define
// it, from 0 (black) to 1 (white).
double Luminance(const QColor& c);

// The contrast ratio of two colours as the accessibility guidelines define
// it, from 1 (the same) to 21 (black and white).
double ContrastRatio(const QColor& a, const QColor& b);

// Whether a scheme can be painted with: every colour valid, and its text
// readable on its face.
bool Readable(const SchemeColours& scheme);

// Whether a scheme is one that a user chose to see by: its text stands off
// its face by far more than any ordinary scheme's does.
bool IsHighContrast(const SchemeColours& scheme);

// The classic palette: `standard` (the style's own) with every role that it
// leaves open filled with the classic colour, so that nothing of the theme
// shows through.
QPalette ClassicPalette(const QPalette& standard);

// The palette of a scheme, every group alike, with the scheme's face on the
// window and on every control, and bevel lines worked out from that face.
QPalette PaletteOf(const SchemeColours& scheme);

// The palette to paint with, from the user's scheme where there is one,
// what the portal says, the desktop's own light style where it has one
// (worn where the portal has told a light scheme or none, and the user has
// no scheme of their own to wear), and the classic palette.
QPalette SchemePalette(const std::optional<SchemeColours>& scheme, const PortalSettings& portal,
                       const QPalette& classic, const std::optional<SchemeColours>& desktopLight = std::nullopt);

} // namespace desktop
