#include "forms/detail/SystemColours.h"

#include <cmath>
#include <initializer_list>

namespace forms::detail {

namespace {

constexpr QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// The lines that the Windows style draws a bevel with, and that the panel's
// frame is drawn with.
constexpr QPalette::ColorRole lightLines[] = {QPalette::Light, QPalette::Midlight};
constexpr QPalette::ColorRole darkLines[] = {QPalette::Dark, QPalette::Mid, QPalette::Shadow};

// Text against face at this ratio or more is a high-contrast scheme, one that
// a user chose to see by; the classic black on grey is 13:1.
constexpr double highContrastText = 15.0;
// What a line must keep against the face in a high-contrast scheme to be seen.
constexpr double visibleLine = 4.5;
// A grey that keeps that ratio against black and against white alike, so
// that a bevel on either face can still have two tones.
const QColor bothWaysGrey(0x76, 0x76, 0x76);

double Luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

bool IsDark(const QPalette& p)
{
    return Luminance(p.color(QPalette::Window)) < Luminance(p.color(QPalette::WindowText));
}

// Qt's own light palette, which every platform theme without a palette of
// its own hands out (the bare X session, GNOME and GTK in Qt 6.4, the KDE
// theme without a scheme): it says nothing about the user's choice.
bool IsToolkitStock(const QPalette& p)
{
    return p.color(QPalette::Window) == QColor(0xef, 0xef, 0xef) &&
        p.color(QPalette::Button) == QColor(0xef, 0xef, 0xef) && p.color(QPalette::WindowText) == QColor(Qt::black) &&
        p.color(QPalette::Base) == QColor(Qt::white) && p.color(QPalette::Highlight) == QColor(0x30, 0x8c, 0xc6);
}

// Every role of every group set, so that the application palette hides the
// theme's entirely.
QPalette Settled(const QPalette& p)
{
    QPalette settled = p;
    for (QPalette::ColorGroup group : groups)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            settled.setBrush(group, QPalette::ColorRole(role), p.brush(group, QPalette::ColorRole(role)));
    return settled;
}

struct Colours {
    QColor face, text, base, light, midlight, dark, mid, shadow, highlight, highlightedText, link, linkVisited,
        disabledText;
};

QPalette FromColours(const Colours& c)
{
    QPalette p;
    for (QPalette::ColorGroup group : groups) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? c.disabledText : c.text;
        const auto set = [&](QPalette::ColorRole role, const QColor& colour) { p.setColor(group, role, colour); };
        set(QPalette::Window, c.face);
        set(QPalette::Button, c.face);
        set(QPalette::Base, c.base);
        set(QPalette::AlternateBase, c.base);
        set(QPalette::ToolTipBase, c.base);
        set(QPalette::NoRole, c.face);
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::ToolTipText, QPalette::BrightText})
            set(role, text);
        set(QPalette::PlaceholderText, c.disabledText);
        set(QPalette::Light, c.light);
        set(QPalette::Midlight, c.midlight);
        set(QPalette::Dark, c.dark);
        set(QPalette::Mid, c.mid);
        set(QPalette::Shadow, c.shadow);
        set(QPalette::Highlight, c.highlight);
        set(QPalette::HighlightedText, c.highlightedText);
        set(QPalette::Link, c.link);
        set(QPalette::LinkVisited, c.linkVisited);
    }
    return p;
}

// Black on white, or white on black: every text at 21:1, every bevel line
// at 4.5:1 or more, and the raised look kept by grey on the shadow side of a
// black face and on the light side of a white one.
QPalette HighContrastPalette(bool dark)
{
    const QColor ink = dark ? Qt::white : Qt::black;
    const QColor paper = dark ? Qt::black : Qt::white;
    const QColor lit = dark ? ink : bothWaysGrey;
    const QColor shaded = dark ? bothWaysGrey : ink;
    return FromColours(
        {paper, ink, paper, lit, lit, shaded, shaded, dark ? shaded : ink, ink, paper, ink, ink, bothWaysGrey});
}

// The portal asks for dark and the toolkit has nothing dark to offer: a dark
// grey face with the classic's bevel, light above and dark below.
QPalette DarkPalette()
{
    return FromColours({QColor(0x2d, 0x2d, 0x2d), QColor(0xf0, 0xf0, 0xf0), QColor(0x1e, 0x1e, 0x1e),
                        QColor(0x6e, 0x6e, 0x6e), QColor(0x4a, 0x4a, 0x4a), QColor(0x14, 0x14, 0x14),
                        QColor(0x24, 0x24, 0x24), QColor(0x00, 0x00, 0x00), QColor(0x3a, 0x6e, 0xa5),
                        QColor(0xff, 0xff, 0xff), QColor(0x8a, 0xb4, 0xf8), QColor(0xc5, 0x8a, 0xf9),
                        QColor(0x8c, 0x8c, 0x8c)});
}

// Qt derives a scheme's bevel lines from its button colour, and from black
// it derives black: in a high-contrast scheme such a line would vanish into
// the face. Each line that would is lifted, to the text colour on the lit
// side and, where it is seen well enough, to the grey on the shaded side.
QPalette LiftedLines(QPalette p)
{
    for (QPalette::ColorGroup group : groups) {
        const QColor face = p.color(group, QPalette::Button);
        const QColor text = p.color(group, QPalette::ButtonText);
        if (ContrastRatio(p.color(group, QPalette::WindowText), face) < highContrastText)
            continue;
        const QColor shaded = ContrastRatio(bothWaysGrey, face) >= visibleLine ? bothWaysGrey : text;
        for (QPalette::ColorRole role : lightLines)
            if (ContrastRatio(p.color(group, role), face) < visibleLine)
                p.setColor(group, role, text);
        for (QPalette::ColorRole role : darkLines)
            if (ContrastRatio(p.color(group, role), face) < visibleLine)
                p.setColor(group, role, shaded);
    }
    return p;
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette ClassicPalette(const QPalette& standard)
{
    // The style names the classic colours of most roles; the rest are the
    // classic selection and link colours.
    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } open[] = {
        {QPalette::Highlight, QColor(0x00, 0x00, 0x80)},
        {QPalette::HighlightedText, QColor(Qt::white)},
        {QPalette::Link, QColor(0x00, 0x00, 0xff)},
        {QPalette::LinkVisited, QColor(0x80, 0x00, 0x80)},
        {QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80)},
        {QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1)},
        {QPalette::ToolTipText, QColor(Qt::black)},
    };
    QPalette p = Settled(standard);
    for (QPalette::ColorGroup group : groups)
        for (const auto& [role, colour] : open)
            if (!standard.isBrushSet(group, role))
                p.setColor(group, role, colour);
    return p;
}

QPalette SchemePalette(const QPalette& toolkit, const PortalSettings& portal, const QPalette& classic)
{
    const bool stock = IsToolkitStock(toolkit);
    if (portal.highContrast)
        return HighContrastPalette(portal.preference == PortalSettings::Preference::Dark ||
                                   (!stock && IsDark(toolkit)));
    if (!stock)
        return Settled(LiftedLines(toolkit));
    if (portal.preference == PortalSettings::Preference::Dark)
        return DarkPalette();
    return classic;
}

} // namespace forms::detail
