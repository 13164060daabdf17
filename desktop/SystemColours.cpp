#include "desktop/SystemColours.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

constexpr QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Text below this ratio against its face is hard to read for anyone, and a
// scheme whose text is that faint is not painted with.
constexpr double readableText = 4.5;
// A scheme whose text stands off its face by this much was made for those
// who need contrast: ordinary schemes stay well below it (Breeze's light and
// dark ones at about 13:1, the classic black on grey at 13:1), while black on
// white or white on black, and the high-contrast schemes near them, reach
// 18:1 and more.
constexpr double highContrastText = 18.0;
// The least that a bevel line must stand off the face for the edge to be
// seen: the classic white line on the classic grey keeps 1.54:1.
constexpr double edgeLine = 1.5;
// Some edge of every control stands off the face by 3:1, as the
// accessibility guidelines ask of what shows where a control is and what
// state it is in. The line that carries it on a light face is a dark grey
// at the classic one's 3.6:1, so that a radio ring, which the style draws
// smooth and whose pixels mix its line with the face, keeps 3:1 as well.
constexpr double shadedOnLight = 3.6;
// On a dark face the lit line carries it: a light grey well above the face,
// as a raised control under a light from the top left shows.
constexpr double litOnDark = 4.5;
// What a line must keep against the face in a high-contrast scheme to be seen.
constexpr double visibleLine = 4.5;
// A grey that keeps that ratio against black and against white alike, so
// that a bevel on either face can still have two tones.
const QColor bothWaysGrey(0x76, 0x76, 0x76);

// A colour part of the way from `from` to `to`, in the display's own steps.
QColor Mixed(const QColor& from, const QColor& to, double t)
{
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The colour nearest to `face` on the way to `end` that stands off the face
// by `ratio`, so that a bevel line keeps the face's hue; `end` itself where
// even it does not stand off so far.
QColor Toward(const QColor& face, const QColor& end, double ratio)
{
    if (ContrastRatio(end, face) <= ratio)
        return end;
    double near = 0, far = 1;
    for (int i = 0; i < 20; ++i) {
        const double t = (near + far) / 2;
        (ContrastRatio(Mixed(face, end, t), face) >= ratio ? far : near) = t;
    }
    return Mixed(face, end, far);
}

struct Bevel {
    QColor light, midlight, dark, mid, shadow;
};

// The lines of a raised edge, worked out from the face alone: the schemes
// fill their own bevel roles so unevenly (Breeze Dark's "light" is darker
// than its button) that they cannot be taken as they are. The lit lines are
// always lighter than the shaded ones, and every outer line stands off the
// face. Every control draws the light role on its outside and the dark one
// (a button the shadow one, darker still) on the other side: the field and
// the group's frame both, a radio ring the dark one on its upper left and
// the light one on its lower right. So it is one of those two that gives
// every control an edge seen at 3:1, the one on the side with more room.
// Where the face is too light for a lighter line to be seen, the lit line
// is a grey that still is, and the shaded lines go darker still; where it
// is too dark for a darker one, the mirror of that. Between the two, a dark
// face has a lit line of a light grey and shaded lines as near black as
// they go, and a light one a white lit line and grey shaded ones, as the
// classic look has.
Bevel BevelOf(const QColor& face)
{
    const QColor white(Qt::white), black(Qt::black);
    if (ContrastRatio(white, face) < edgeLine)
        return {Toward(face, black, 1.6), Toward(face, black, 1.25), Toward(face, black, shadedOnLight),
                Toward(face, black, 2.4), Toward(face, black, 6.0)};
    if (ContrastRatio(black, face) < edgeLine)
        return {Toward(face, white, litOnDark), Toward(face, white, 2.4), Toward(face, white, edgeLine),
                Toward(face, white, edgeLine), Toward(face, white, edgeLine)};
    if (ContrastRatio(white, face) > ContrastRatio(black, face))
        return {Toward(face, white, litOnDark), Toward(face, white, 2.0), Toward(face, black, 2.2),
                Toward(face, black, 1.8), Toward(face, black, 4.0)};
    return {Toward(face, white, 1.6), Toward(face, white, 1.25), Toward(face, black, shadedOnLight),
            Toward(face, black, 2.4), Toward(face, black, 4.0)};
}

// In a high-contrast scheme every line is seen at 4.5:1 or more, and the
// raised look is kept by grey on the shadow side of a dark face and on the
// lit side of a light one.
Bevel HighContrastBevel(const QColor& face, const QColor& text)
{
    const QColor grey = ContrastRatio(bothWaysGrey, face) >= visibleLine ? bothWaysGrey : text;
    if (Luminance(face) < Luminance(text))
        return {text, text, grey, grey, grey};
    return {grey, grey, text, text, text};
}

struct Colours {
    QColor face, text, base, baseText, highlight, highlightedText, disabledText;
    Bevel bevel;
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
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::BrightText})
            set(role, text);
        set(QPalette::Text, disabled ? c.disabledText : c.baseText);
        set(QPalette::ToolTipText, disabled ? c.disabledText : c.baseText);
        set(QPalette::PlaceholderText, c.disabledText);
        set(QPalette::Light, c.bevel.light);
        set(QPalette::Midlight, c.bevel.midlight);
        set(QPalette::Dark, c.bevel.dark);
        set(QPalette::Mid, c.bevel.mid);
        set(QPalette::Shadow, c.bevel.shadow);
        set(QPalette::Highlight, c.highlight);
        set(QPalette::HighlightedText, c.highlightedText);
        set(QPalette::Link, c.highlight);
        set(QPalette::LinkVisited, c.highlight);
    }
    return p;
}

// Black on white, or white on black: every text at 21:1, every bevel line
// at 4.5:1 or more.
QPalette HighContrastPalette(bool dark)
{
    const QColor ink = dark ? Qt::white : Qt::black;
    const QColor paper = dark ? Qt::black : Qt::white;
    return FromColours({paper, ink, paper, ink, ink, paper, bothWaysGrey, HighContrastBevel(paper, ink)});
}

// The portal asks for dark and the user has no dark scheme of their own: a
// dark grey face, its bevel worked out as any scheme's is.
QPalette DarkPalette()
{
    return PaletteOf({QColor(0x2d, 0x2d, 0x2d), QColor(0xf0, 0xf0, 0xf0), QColor(0x1e, 0x1e, 0x1e),
                      QColor(0xf0, 0xf0, 0xf0), QColor(0x3a, 0x6e, 0xa5), QColor(0xff, 0xff, 0xff)});
}

// Every role of every group set, so that the application palette hides the
// theme's entirely.
QPalette EveryRoleSet(const QPalette& p)
{
    QPalette filled = p;
    for (QPalette::ColorGroup group : groups)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            filled.setBrush(group, QPalette::ColorRole(role), p.brush(group, QPalette::ColorRole(role)));
    return filled;
}

bool IsDark(const SchemeColours& scheme)
{
    return Luminance(scheme.face) < Luminance(scheme.text);
}

} // namespace

double Luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool Readable(const SchemeColours& s)
{
    for (const QColor* colour : {&s.face, &s.text, &s.base, &s.baseText, &s.highlight, &s.highlightedText})
        if (!colour->isValid())
            return false;
    return ContrastRatio(s.text, s.face) >= readableText;
}

bool IsHighContrast(const SchemeColours& scheme)
{
    return ContrastRatio(scheme.text, scheme.face) >= highContrastText;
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
    QPalette p = EveryRoleSet(standard);
    for (QPalette::ColorGroup group : groups)
        for (const auto& [role, colour] : open)
            if (!standard.isBrushSet(group, role))
                p.setColor(group, role, colour);
    return p;
}

QPalette PaletteOf(const SchemeColours& s)
{
    // Disabled text sits halfway between the text and the face, as the
    // classic grey text does.
    const QColor disabled = Mixed(s.text, s.face, 0.5);
    return FromColours({s.face, s.text, s.base, s.baseText, s.highlight, s.highlightedText, disabled,
                        IsHighContrast(s) ? HighContrastBevel(s.face, s.text) : BevelOf(s.face)});
}

QPalette SchemePalette(const std::optional<SchemeColours>& scheme, const PortalSettings& portal,
                       const QPalette& classic, const std::optional<SchemeColours>& desktopLight)
{
    using Preference = PortalSettings::Preference;
    const bool usable = scheme && Readable(*scheme);
    // Where the portal and the user's scheme disagree on dark or light, the
    // portal speaks for the desktop as it is now: a toolkit may hand over a
    // palette that is not the user's at all, or one that it read long ago.
    if (portal.highContrast)
        return HighContrastPalette(portal.preference == Preference::Dark ||
                                   (portal.preference == Preference::None && usable && IsDark(*scheme)));
    if (usable) {
        const bool dark = IsDark(*scheme);
        if (!(portal.preference == Preference::Dark && !dark) && !(portal.preference == Preference::Light && dark))
            return PaletteOf(*scheme);
    }
    if (portal.preference == Preference::Dark)
        return DarkPalette();
    // The desktop draws its own programs in its light style where the portal
    // has told "light" or "no preference"; where it has told nothing, no
    // desktop has said what it looks like, and the classic look stays.
    if (portal.schemeTold && desktopLight && Readable(*desktopLight))
        return PaletteOf(*desktopLight);
    return classic;
}

} // namespace desktop
