// The rules that turn a desktop's scheme into the palette: the bevel lines
// worked out from a face, which schemes are painted with, which count as
// high contrast, who wins where the portal and a scheme disagree, and where
// the user's scheme is found. The screenshots of colours.SchemeTable show
// the same on the real window; these show the edges that no shipped scheme
// reaches. And how the settings files are read: never waiting on what is
// not a regular file, and read anew whenever they change.

#include "desktop/Gnome.h"
#include "desktop/SettingsFile.h"
#include "desktop/SystemColours.h"
#include "desktop/UserScheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using desktop::ContrastRatio;
using desktop::IsHighContrast;
using desktop::Luminance;
using desktop::PaletteOf;
using desktop::PortalSettings;
using desktop::Readable;
using desktop::SchemeColours;
using desktop::SchemePalette;

using Preference = PortalSettings::Preference;

QColor C(const char* name)
{
    return QColor::fromString(QString::fromLatin1(name));
}

std::string Name(const QColor& c)
{
    return c.isValid() ? c.name().toStdString() : std::string("invalid");
}

SchemeColours Scheme(const char* face, const char* text)
{
    return {C(face), C(text), C(face), C(text), C(text), C(face)};
}

// The schemes as KDE ships them, and faces at the edges of what a raised
// line can be drawn on.
const struct {
    const char* name;
    SchemeColours scheme;
} faces[] = {
    {"Breeze Light", {C("#eff0f1"), C("#232629"), C("#ffffff"), C("#232629"), C("#3daee9"), C("#ffffff")}},
    {"Breeze Dark", {C("#2a2e32"), C("#fcfcfc"), C("#1b1e20"), C("#fcfcfc"), C("#3daee9"), C("#fcfcfc")}},
    {"classic grey", Scheme("#d4d0c8", "#000000")},
    {"GNOME's dark grey", Scheme("#2d2d2d", "#f0f0f0")},
    {"middle grey", Scheme("#808080", "#000000")},
    {"near white", Scheme("#f8f8f8", "#202020")},
    {"white", Scheme("#ffffff", "#303030")},
    {"near black", Scheme("#101010", "#e0e0e0")},
    {"black", Scheme("#000000", "#c0c0c0")},
    {"saturated blue", Scheme("#3a4a5a", "#e8e0c8")},
    {"saturated yellow", Scheme("#e0c000", "#000000")},
    {"GTK 3's Adwaita light", {C("#f6f5f4"), C("#2e3436"), C("#ffffff"), C("#000000"), C("#3584e4"), C("#ffffff")}},
    {"libadwaita's light", Scheme("#fafafb", "#323232")},
    {"Breeze Dark of Plasma 6", Scheme("#202326", "#fcfcfc")},
    {"a grey just darker than the middle", Scheme("#767676", "#000000")},
    {"a grey just lighter than the middle", Scheme("#787878", "#000000")},
};

QString ShippedScheme(const char* name)
{
    QFile file(QStringLiteral("/usr/share/color-schemes/%1.colors").arg(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

constexpr QPalette::ColorRole litLines[] = {QPalette::Light, QPalette::Midlight};
constexpr QPalette::ColorRole shadedLines[] = {QPalette::Dark, QPalette::Mid, QPalette::Shadow};
// The lines that the style and the panel draw on the outside of an edge.
constexpr QPalette::ColorRole outerLines[] = {QPalette::Light, QPalette::Dark, QPalette::Mid, QPalette::Shadow};

TEST(Bevel, EveryEdgeStandsOffTheFaceAndTheLitSideIsLighter)
{
    for (const auto& [name, scheme] : faces) {
        SCOPED_TRACE(name);
        const QPalette p = PaletteOf(scheme);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            SCOPED_TRACE(group == QPalette::Active ? "active" : "inactive");
            const QColor face = p.color(group, QPalette::Button);
            EXPECT_EQ(Name(face), Name(scheme.face));
            EXPECT_EQ(Name(p.color(group, QPalette::Window)), Name(scheme.face));
            EXPECT_EQ(Name(p.color(group, QPalette::WindowText)), Name(scheme.text));
            EXPECT_EQ(Name(p.color(group, QPalette::ButtonText)), Name(scheme.text));
            for (QPalette::ColorRole role : outerLines)
                EXPECT_GE(ContrastRatio(p.color(group, role), face), 1.5)
                    << "role " << role << " " << Name(p.color(group, role)) << " on " << Name(face);
            for (QPalette::ColorRole lit : litLines)
                for (QPalette::ColorRole shaded : shadedLines)
                    EXPECT_GT(Luminance(p.color(group, lit)), Luminance(p.color(group, shaded)))
                        << "role " << lit << " " << Name(p.color(group, lit)) << " against role " << shaded << " "
                        << Name(p.color(group, shaded));
        }
    }
}

// The lines that each control draws on its outside: the field, a radio
// ring and the colour group's frame the light and the dark role (a ring is
// sunken, so lit on its lower right), a button and the scroll bar's arrows
// the light and the shadow role. Some edge of each stands off the face by
// 3:1, so that it is seen where it is; each of its lines by 1.5:1; and its
// lit line is the lighter.
const struct {
    const char* name;
    QPalette::ColorRole lit, shaded;
} controls[] = {
    {"the field, a radio ring, the group's frame", QPalette::Light, QPalette::Dark},
    {"a button, the scroll bar's arrow", QPalette::Light, QPalette::Shadow},
};

TEST(Bevel, EveryControlHasAnEdgeSeenAtThreeToOne)
{
    std::vector<std::pair<std::string, QPalette>> palettes;
    for (const auto& [name, scheme] : faces)
        palettes.emplace_back(name, PaletteOf(scheme));
    for (const char* file : {"BreezeLight", "BreezeDark", "BreezeClassic"}) {
        const auto scheme = desktop::KdeScheme({ShippedScheme(file)});
        ASSERT_TRUE(scheme) << file << " is not installed (package kde-style-breeze)";
        palettes.emplace_back(std::string(file) + " as shipped", PaletteOf(*scheme));
    }
    palettes.emplace_back("the portal's dark",
                          SchemePalette(std::nullopt, {Preference::Dark, false, true}, QPalette()));
    for (const auto& [name, p] : palettes) {
        SCOPED_TRACE(name);
        const QColor face = p.color(QPalette::Active, QPalette::Button);
        for (const auto& [control, lit, shaded] : controls) {
            const QColor litLine = p.color(QPalette::Active, lit), shadedLine = p.color(QPalette::Active, shaded);
            const double best = std::max(ContrastRatio(litLine, face), ContrastRatio(shadedLine, face));
            EXPECT_GE(best, 3.0) << control << ": " << Name(litLine) << " / " << Name(shadedLine) << " on "
                                 << Name(face);
            EXPECT_GE(ContrastRatio(litLine, face), 1.5) << control << ": lit " << Name(litLine);
            EXPECT_GE(ContrastRatio(shadedLine, face), 1.5) << control << ": shaded " << Name(shadedLine);
            EXPECT_GT(Luminance(litLine), Luminance(shadedLine)) << control;
        }
        // A checked radio item's dot, in the view's text, stands off the
        // centre of an unchecked one, in the view's background.
        EXPECT_GE(ContrastRatio(p.color(QPalette::Active, QPalette::Text), p.color(QPalette::Active, QPalette::Base)),
                  3.0);
    }
}

// Disabled text is drawn halfway between the text and the face, as the
// classic grey text is: nearer the text it reads as enabled, nearer the
// face it is not seen at all.
TEST(Bevel, DisabledTextSitsHalfwayBetweenTextAndFace)
{
    const struct {
        const char* name;
        SchemeColours scheme;
        const char* disabled;
    } cases[] = {
        {"classic grey", Scheme("#d4d0c8", "#000000"), "#6a6864"},
        {"black on white", Scheme("#ffffff", "#000000"), "#808080"},
        {"Breeze Dark", faces[1].scheme, "#939597"},
    };
    for (const auto& [name, scheme, disabled] : cases) {
        SCOPED_TRACE(name);
        const QPalette p = PaletteOf(scheme);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            EXPECT_EQ(Name(p.color(QPalette::Disabled, role)), disabled) << "role " << role;
        EXPECT_EQ(Name(p.color(QPalette::Disabled, QPalette::Button)), Name(scheme.face));
    }
}

// An unfocused window paints with the Inactive group: it must be the Active
// one, role for role, or the window changes its look as it loses the focus.
TEST(Bevel, TheUnfocusedWindowLooksAsTheFocusedOne)
{
    for (const auto& [name, scheme] : faces) {
        const QPalette p = PaletteOf(scheme);
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            EXPECT_EQ(Name(p.color(QPalette::Inactive, QPalette::ColorRole(role))),
                      Name(p.color(QPalette::Active, QPalette::ColorRole(role))))
                << name << ", role " << role;
    }
}

TEST(Bevel, AHighContrastSchemeKeepsEveryLineWellSeen)
{
    for (const SchemeColours& scheme :
         {Scheme("#000000", "#ffffff"), Scheme("#ffffff", "#000000"), Scheme("#000000", "#ffff00")}) {
        SCOPED_TRACE(Name(scheme.face) + " / " + Name(scheme.text));
        ASSERT_TRUE(IsHighContrast(scheme));
        const QPalette p = PaletteOf(scheme);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor face = p.color(group, QPalette::Button);
            EXPECT_GE(ContrastRatio(p.color(group, QPalette::WindowText), face), 15.0);
            for (QPalette::ColorRole role :
                 {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::Shadow})
                EXPECT_GE(ContrastRatio(p.color(group, role), face), 4.5) << "role " << role;
            EXPECT_GT(Luminance(p.color(group, QPalette::Light)), Luminance(p.color(group, QPalette::Shadow)));
        }
    }
}

// The contrast as the accessibility guidelines measure it, at figures that
// tell the sRGB curve's two pieces, its exponent and the channels' weights
// apart.
TEST(Contrast, MeasuresAsTheGuidelinesDo)
{
    const struct {
        const char *a, *b;
        double ratio;
    } cases[] = {
        {"#ffffff", "#000000", 21.0},  {"#000000", "#ffffff", 21.0},  {"#767676", "#ffffff", 4.54},
        {"#777777", "#ffffff", 4.48},  {"#3f3f3f", "#000000", 1.994}, {"#0a0a0a", "#000000", 1.0607},
        {"#ff0000", "#000000", 5.252}, {"#00ff00", "#000000", 15.30}, {"#0000ff", "#000000", 2.444},
        {"#d4d0c8", "#d4d0c8", 1.0},
    };
    for (const auto& [a, b, ratio] : cases)
        EXPECT_NEAR(ContrastRatio(C(a), C(b)), ratio, 0.005) << a << " on " << b;
}

TEST(Scheme, OnlyAReadableSchemeIsUsed)
{
    const struct {
        const char* name;
        SchemeColours scheme;
        bool readable;
    } cases[] = {
        {"Breeze Light", faces[0].scheme, true},
        {"text at 4.5:1", Scheme("#ffffff", "#767676"), true},
        {"text below 4.5:1", Scheme("#ffffff", "#777777"), false},
        {"text on its own colour", Scheme("#000000", "#000000"), false},
        {"no face", {QColor(), C("#000000"), C("#ffffff"), C("#000000"), C("#000080"), C("#ffffff")}, false},
        {"no text", {C("#ffffff"), QColor(), C("#ffffff"), C("#000000"), C("#000080"), C("#ffffff")}, false},
        {"no view", {C("#ffffff"), C("#000000"), QColor(), C("#000000"), C("#000080"), C("#ffffff")}, false},
        {"no view text", {C("#ffffff"), C("#000000"), C("#ffffff"), QColor(), C("#000080"), C("#ffffff")}, false},
        {"no selection", {C("#ffffff"), C("#000000"), C("#ffffff"), C("#000000"), QColor(), C("#ffffff")}, false},
        {"no selected text", {C("#ffffff"), C("#000000"), C("#ffffff"), C("#000000"), C("#000080"), QColor()}, false},
    };
    for (const auto& [name, scheme, readable] : cases)
        EXPECT_EQ(Readable(scheme), readable) << name;
}

TEST(Scheme, HighContrastOnlyWhereTheTextStandsFarOff)
{
    const struct {
        const char* name;
        SchemeColours scheme;
        bool high;
    } cases[] = {
        {"Breeze Light, 13:1", faces[0].scheme, false},
        {"Breeze Dark, 13:1", faces[1].scheme, false},
        {"Qt's KDE default without a scheme, 15:1", Scheme("#dfdcd9", "#000000"), false},
        {"just below 18:1", Scheme("#ededed", "#000000"), false},
        {"just above 18:1", Scheme("#eeeeee", "#000000"), true},
        {"black on white", Scheme("#ffffff", "#000000"), true},
        {"white on black", Scheme("#000000", "#ffffff"), true},
        {"yellow on black", Scheme("#000000", "#ffff00"), true},
    };
    for (const auto& [name, scheme, high] : cases)
        EXPECT_EQ(IsHighContrast(scheme), high) << name << ", " << ContrastRatio(scheme.text, scheme.face);
}

// Which palette wins: the user's scheme, the portal's preference, its high
// contrast, the desktop's light style, or the classic palette. "classic"
// stands for that palette itself.
TEST(Scheme, ThePortalAndTheSchemeDecideTogether)
{
    const SchemeColours light = faces[0].scheme, dark = faces[1].scheme;
    const SchemeColours desktopLight = Scheme("#f6f5f4", "#2e3436");
    const SchemeColours unreadable = Scheme("#000000", "#101010");
    QPalette classic;
    classic.setColor(QPalette::Button, C("#d4d0c8"));
    classic.setColor(QPalette::Light, C("#123456"));
    const struct {
        const char* name;
        std::optional<SchemeColours> scheme;
        PortalSettings portal;
        const char* face;
        std::optional<SchemeColours> desktop = std::nullopt;
    } cases[] = {
        {"nothing", std::nullopt, {}, "classic"},
        {"portal prefers dark", std::nullopt, {Preference::Dark, false}, "#2d2d2d"},
        {"portal prefers light", std::nullopt, {Preference::Light, false}, "classic"},
        {"portal high contrast", std::nullopt, {Preference::None, true}, "#ffffff"},
        {"portal high contrast, dark", std::nullopt, {Preference::Dark, true}, "#000000"},
        {"light scheme", light, {}, "#eff0f1"},
        {"light scheme, portal light", light, {Preference::Light, false}, "#eff0f1"},
        {"light scheme, portal dark", light, {Preference::Dark, false}, "#2d2d2d"},
        {"dark scheme", dark, {}, "#2a2e32"},
        {"dark scheme, portal dark", dark, {Preference::Dark, false}, "#2a2e32"},
        {"dark scheme, portal light", dark, {Preference::Light, false}, "classic"},
        {"light scheme, portal high contrast", light, {Preference::None, true}, "#ffffff"},
        {"dark scheme, portal high contrast", dark, {Preference::None, true}, "#000000"},
        {"dark scheme, portal high contrast and light", dark, {Preference::Light, true}, "#ffffff"},
        {"unreadable scheme", unreadable, {}, "classic"},
        {"unreadable scheme, portal dark", unreadable, {Preference::Dark, false}, "#2d2d2d"},
        {"unreadable scheme, portal high contrast", unreadable, {Preference::None, true}, "#ffffff"},
        {"desktop light, portal no preference", std::nullopt, {Preference::None, false, true}, "#f6f5f4", desktopLight},
        {"desktop light, portal prefers light",
         std::nullopt,
         {Preference::Light, false, true},
         "#f6f5f4",
         desktopLight},
        {"desktop light, portal prefers dark", std::nullopt, {Preference::Dark, false, true}, "#2d2d2d", desktopLight},
        {"desktop light, portal silent", std::nullopt, {}, "classic", desktopLight},
        {"desktop light, portal high contrast", std::nullopt, {Preference::None, true, true}, "#ffffff", desktopLight},
        {"desktop light, light scheme, portal no preference",
         light,
         {Preference::None, false, true},
         "#eff0f1",
         desktopLight},
        {"desktop light, dark scheme, portal prefers light",
         dark,
         {Preference::Light, false, true},
         "#f6f5f4",
         desktopLight},
        {"desktop light, unreadable scheme, portal no preference",
         unreadable,
         {Preference::None, false, true},
         "#f6f5f4",
         desktopLight},
        {"no desktop light, portal no preference", std::nullopt, {Preference::None, false, true}, "classic"},
    };
    for (const auto& [name, scheme, portal, face, desktop] : cases) {
        const QPalette p = SchemePalette(scheme, portal, classic, desktop);
        if (std::string(face) == "classic")
            EXPECT_TRUE(p == classic) << name << ": face " << Name(p.color(QPalette::Button));
        else
            EXPECT_EQ(Name(p.color(QPalette::Active, QPalette::Button)), face) << name;
    }
}

// The portal's own dark palette keeps the classic look: its shaded edge was
// once nearly lost in the face.
TEST(Scheme, ThePortalsDarkPaletteLooksRaised)
{
    const QPalette p = SchemePalette(std::nullopt, {Preference::Dark, false}, QPalette());
    const QColor face = p.color(QPalette::Button);
    for (QPalette::ColorRole role : outerLines)
        EXPECT_GE(ContrastRatio(p.color(role), face), 1.5) << "role " << role;
    EXPECT_GT(Luminance(p.color(QPalette::Light)), Luminance(face));
    EXPECT_LT(Luminance(p.color(QPalette::Dark)), Luminance(face));
}

// GNOME's light style is worn on GNOME's desktops alone, those built on it
// among them, and nowhere else.
TEST(Gnome, TheLightStyleIsGnomesWhereGnomeIsNamed)
{
    const struct {
        const char* desktop;
        bool gnome;
    } cases[] = {
        {"GNOME", true}, {"ubuntu:GNOME", true},     {"GNOME-Classic:GNOME", true}, {"gnome", true}, {"KDE", false},
        {"", false},     {"GNOME-Flashback", false}, {"X-Cinnamon", false},         {"sway", false}, {"XFCE", false},
    };
    for (const auto& [desktop, gnome] : cases) {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        const auto scheme = desktop::GnomeLightScheme();
        ASSERT_EQ(scheme.has_value(), gnome) << desktop;
        if (!scheme)
            continue;
        EXPECT_EQ(Name(scheme->face), "#f6f5f4") << desktop;
        EXPECT_TRUE(Readable(*scheme)) << desktop;
        EXPECT_FALSE(IsHighContrast(*scheme)) << desktop;
        EXPECT_LT(Luminance(scheme->text), Luminance(scheme->face)) << desktop;
    }
    qunsetenv("XDG_CURRENT_DESKTOP");
}

// Plasma 5.27 (Debian 12) and 6.3 (Debian 13) ship Breeze Dark with other
// window colours; each row holds what either ships.
TEST(KdeScheme, ReadsTheSchemesAsKdeShipsThem)
{
    const struct {
        const char* file;
        std::vector<std::string> faces;
        const char *text, *highlight;
    } cases[] = {
        {"BreezeLight", {"#eff0f1"}, "#232629", "#3daee9"},
        {"BreezeDark", {"#2a2e32", "#202326"}, "#fcfcfc", "#3daee9"},
        {"BreezeClassic", {"#eff0f1"}, "#232627", "#3daee9"},
    };
    for (const auto& [file, faces, text, highlight] : cases) {
        const QString shipped = ShippedScheme(file);
        ASSERT_FALSE(shipped.isEmpty()) << file << " is not installed (package kde-style-breeze)";
        const auto scheme = desktop::KdeScheme({shipped});
        ASSERT_TRUE(scheme) << file;
        EXPECT_NE(std::find(faces.begin(), faces.end(), Name(scheme->face)), faces.end())
            << file << ": " << Name(scheme->face);
        EXPECT_EQ(Name(scheme->text), text) << file;
        EXPECT_EQ(Name(scheme->highlight), highlight) << file;
        EXPECT_TRUE(Readable(*scheme)) << file;
    }
}

TEST(KdeScheme, AColourThatCannotBeReadMakesTheSchemeUnreadable)
{
    const char* values[] = {"a,b,c", "999,999,999", "-1,-1,-1", "1,2", "1,2,3,4,5", "#zzzzzz", "#fff", ""};
    for (const char* value : values) {
        for (const char* where : {"Colors:Window]\nBackgroundNormal", "Colors:Window]\nForegroundNormal",
                                  "Colors:View]\nBackgroundNormal", "Colors:Selection]\nForegroundNormal"}) {
            const QString text = QStringLiteral("[Colors:Window]\nBackgroundNormal=239,240,241\n"
                                                "ForegroundNormal=35,38,41\n[%1=%2\n")
                                     .arg(QString::fromLatin1(where), QString::fromLatin1(value));
            const auto scheme = desktop::KdeScheme({text});
            ASSERT_TRUE(scheme) << value;
            EXPECT_FALSE(Readable(*scheme)) << where << "=" << value;
        }
    }
}

// Each way that kdeglobals writes a colour; the fourth part of "r,g,b,a" is
// its opacity, which a window's face does not use.
TEST(KdeScheme, ReadsEveryFormOfAColour)
{
    const struct {
        const char *form, *value, *face;
    } cases[] = {
        {"three parts", "10,20,30", "#0a141e"},
        {"four parts", "10,20,30,128", "#0a141e"},
        {"spaces around the parts", " 10 , 20 , 30 ", "#0a141e"},
        {"the parts at their ends", "0,255,0", "#00ff00"},
        {"a hexadecimal name", "#0a141e", "#0a141e"},
    };
    for (const auto& [form, value, face] : cases) {
        const QString text = QStringLiteral("[Colors:Window]\nBackgroundNormal=%1\nForegroundNormal=255,255,255\n")
                                 .arg(QString::fromLatin1(value));
        const auto scheme = desktop::KdeScheme({text});
        ASSERT_TRUE(scheme) << form;
        EXPECT_EQ(Name(scheme->face), face) << form;
        EXPECT_EQ(Name(scheme->text), "#ffffff") << form;
    }
}

TEST(KdeScheme, TheUsersSettingsWinAndAFreshProfileHasNoScheme)
{
    const QString user = QStringLiteral("[General]\nColorScheme=Mine\n[Colors:Window]\nBackgroundNormal=10,20,30\n");
    const QString system = ShippedScheme("BreezeLight");
    ASSERT_FALSE(system.isEmpty());
    const auto both = desktop::KdeScheme({user, system});
    ASSERT_TRUE(both);
    EXPECT_EQ(Name(both->face), "#0a141e");
    EXPECT_EQ(Name(both->text), "#232629");
    // A fresh profile: kdeglobals holds what Plasma writes before any scheme
    // is chosen, and nothing of a scheme.
    EXPECT_FALSE(desktop::KdeScheme({QStringLiteral("[General]\nXftHintStyle=hintslight\n"
                                                    "[KDE]\nSingleClick=false\n"
                                                    "[Colors:Header][Inactive]\nBackgroundNormal=1,2,3\n")}));
    EXPECT_FALSE(desktop::KdeScheme({}));
}

// Where the scheme is found, from the environment and the files there: on a
// KDE desktop its kdeglobals; with qt6ct and its custom palette qt6ct's own
// file; anywhere else, whatever the files say, none.
TEST(UserScheme, IsFoundWhereTheDesktopKeepsIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + QStringLiteral("/config");
    const QString system = home.path() + QStringLiteral("/system");
    QDir().mkpath(config + QStringLiteral("/qt6ct"));
    QDir().mkpath(system);
    const auto write = [](const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    // qt6ct's colours in the order of the toolkit's roles: Window (10) and
    // WindowText (0) told apart from Button (1) and the rest.
    QStringList colours(21, QStringLiteral("#ff808080"));
    colours[QPalette::WindowText] = QStringLiteral("#ffe8e0c8");
    colours[QPalette::Button] = QStringLiteral("#ff111111");
    colours[QPalette::Window] = QStringLiteral("#ff3a4a5a");
    const QString qt6ctScheme = home.path() + QStringLiteral("/mine.conf");
    write(qt6ctScheme, QStringLiteral("[ColorScheme]\nactive_colors=%1\n").arg(colours.join(QStringLiteral(", "))));
    // Plasma's default scheme as shipped, in the system's data folder.
    const QString data = home.path() + QStringLiteral("/data");
    const QString defaultScheme = data + QStringLiteral("/color-schemes/BreezeLight.colors");
    QDir().mkpath(data + QStringLiteral("/color-schemes"));
    const QString breezeLight = ShippedScheme("BreezeLight");
    ASSERT_FALSE(breezeLight.isEmpty()) << "BreezeLight is not installed (package kde-style-breeze)";
    const struct {
        const char* name;
        const char* desktop;
        const char* theme;
        bool kdeglobals, customPalette;
        const char* face;
        bool breezeInstalled = true;
    } cases[] = {
        {"KDE with a scheme", "KDE", "", true, false, "#2a2e32"},
        {"KDE among others", "ubuntu:KDE", "", true, false, "#2a2e32"},
        {"KDE, a fresh profile", "KDE", "", false, false, "#eff0f1"},
        {"KDE, a fresh profile, Breeze not installed", "KDE", "", false, false, "none", false},
        {"KDE, qt6ct with its palette", "KDE", "qt6ct", true, true, "#3a4a5a"},
        {"KDE, another theme chosen", "KDE", "gtk3", true, false, "none"},
        {"GNOME with a kdeglobals", "GNOME", "", true, false, "none"},
        {"GNOME, the gtk3 theme", "GNOME", "gtk3", true, false, "none"},
        {"qt6ct with its palette", "", "qt6ct", false, true, "#3a4a5a"},
        {"qt6ct without", "", "qt6ct", false, false, "none"},
        {"no desktop", "", "", true, false, "none"},
        {"no desktop, no scheme", "", "", false, false, "none"},
        {"GNOME, no scheme", "GNOME", "", false, false, "none"},
    };
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", system.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/user-data")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", data.toLocal8Bit());
    for (const auto& [name, desktop, theme, kdeglobals, customPalette, face, breezeInstalled] : cases) {
        QFile::remove(config + QStringLiteral("/kdeglobals"));
        QFile::remove(defaultScheme);
        if (breezeInstalled)
            write(defaultScheme, breezeLight);
        if (kdeglobals)
            write(config + QStringLiteral("/kdeglobals"),
                  QStringLiteral("[Colors:Window]\nBackgroundNormal=42,46,50\nForegroundNormal=252,252,252\n"));
        write(config + QStringLiteral("/qt6ct/qt6ct.conf"),
              QStringLiteral("[Appearance]\ncustom_palette=%1\ncolor_scheme_path=%2\n")
                  .arg(customPalette ? "true" : "false", qt6ctScheme));
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        qputenv("QT_QPA_PLATFORMTHEME", theme);
        const auto scheme = desktop::UserScheme();
        EXPECT_EQ(scheme ? Name(scheme->face) : std::string("none"), face) << name;
        if (scheme && std::string(face) == "#3a4a5a") {
            EXPECT_EQ(Name(scheme->text), "#e8e0c8") << name;
        }
    }
    // A qt6ct palette whose file is gone is the user's choice still, and
    // one that cannot be painted with.
    write(config + QStringLiteral("/qt6ct/qt6ct.conf"),
          QStringLiteral("[Appearance]\ncustom_palette=true\ncolor_scheme_path=%1/gone.conf\n").arg(home.path()));
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
    const auto gone = desktop::UserScheme();
    ASSERT_TRUE(gone);
    EXPECT_FALSE(Readable(*gone));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The kernel stamps a write with a clock that moves a few times a
// millisecond, not every nanosecond: two writes within one of its steps
// carry the same time. A rewrite that is to be told by its time alone waits
// until a write made now would carry a time other than `path`'s.
void WaitUntilAWriteIsStampedAnew(const QString& path)
{
    const QString probe = path + QStringLiteral(".probe");
    // Read by the kernel's own call, so that this does not lean on the
    // stamps under test.
    const auto modified = [](const QString& file) {
        struct stat info;
        if (::stat(file.toLocal8Bit().constData(), &info) != 0)
            return std::pair<time_t, long>(-1, -1);
        return std::pair<time_t, long>(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    for (int i = 0; i < 100000; ++i) {
        WriteFile(probe, "x");
        if (modified(probe) != modified(path))
            break;
    }
    QFile::remove(probe);
}

// Only a regular file of a settings file's size is read; anything else is
// refused at once. A pipe that nobody writes would hold a plain open for
// ever, so this test would not end where the reader waited on it.
TEST(SettingsFile, ReadsOnlyARegularFileOfSettingsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString at = dir.path() + QStringLiteral("/settings");
    const struct {
        const char* name;
        std::function<void()> make;
        bool read;
        qsizetype size;
    } cases[] = {
        {"a regular file", [&] { WriteFile(at, "[General]\nA=1\n"); }, true, 14},
        {"an empty file", [&] { WriteFile(at, ""); }, true, 0},
        {"a file of the largest size read", [&] { WriteFile(at, QByteArray(1 << 20, 'x')); }, true, 1 << 20},
        {"a file one byte larger", [&] { WriteFile(at, QByteArray((1 << 20) + 1, 'x')); }, false, 0},
        {"a pipe nobody writes", [&] { ASSERT_EQ(::mkfifo(at.toLocal8Bit().constData(), 0600), 0); }, false, 0},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(at)); }, false, 0},
        {"a link to a device", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at)); }, false, 0},
        {"nothing", [] {}, false, 0},
    };
    for (const auto& [name, make, read, size] : cases) {
        QFile::remove(at);
        QDir().rmdir(at);
        make();
        const desktop::SettingsRead got = desktop::ReadSettingsFile(at);
        ASSERT_EQ(got.bytes.has_value(), read) << name;
        if (read) {
            EXPECT_EQ(got.bytes->size(), size) << name;
        }
        EXPECT_EQ(got.stamp.present, std::string(name) != "nothing") << name;
    }
}

// The reader keeps what it read and reads again whenever a file of the
// search list changes in any way a program that writes settings changes it:
// replaced, rewritten in place within the same second and at the same size,
// removed, or joined by a file earlier in the list. Where no kdeglobals
// names a scheme, Plasma's default one is read, as installed, and given up
// once one does.
TEST(KdeSchemeReader, ReadsAgainWheneverAFileChanges)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + QStringLiteral("/config");
    const QString system = home.path() + QStringLiteral("/system");
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QDir().mkpath(system));
    const QString data = home.path() + QStringLiteral("/data");
    const QString defaultScheme = data + QStringLiteral("/color-schemes/BreezeLight.colors");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/color-schemes")));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", system.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/user-data")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", data.toLocal8Bit());
    const auto scheme = [](int red) {
        return QStringLiteral("[Colors:Window]\nBackgroundNormal=%1,46,50\nForegroundNormal=252,252,252\n")
            .arg(red, 3, 10, QLatin1Char('0'))
            .toUtf8();
    };
    const QString user = config + QStringLiteral("/kdeglobals");
    WriteFile(system + QStringLiteral("/kdeglobals"), scheme(10));
    desktop::KdeSchemeReader reader;
    const auto face = [&reader] {
        const auto read = reader.Read();
        return read ? Name(read->face) : std::string("none");
    };
    ASSERT_EQ(face(), "#0a2e32");
    const struct {
        const char* name;
        std::function<void()> change;
        const char* face;
    } cases[] = {
        {"the user's file comes first", [&] { WriteFile(user, scheme(20)); }, "#142e32"},
        {"rewritten in place at the same size",
         [&] {
             WaitUntilAWriteIsStampedAnew(user);
             WriteFile(user, scheme(30));
         },
         "#1e2e32"},
        {"replaced by a rename",
         [&] {
             WriteFile(user + QStringLiteral(".new"), scheme(40));
             ASSERT_EQ(
                 ::rename((user + QStringLiteral(".new")).toLocal8Bit().constData(), user.toLocal8Bit().constData()),
                 0);
         },
         "#282e32"},
        {"replaced by a pipe",
         [&] {
             QFile::remove(user);
             ASSERT_EQ(::mkfifo(user.toLocal8Bit().constData(), 0600), 0);
         },
         "#0a2e32"},
        {"the pipe gone again, the system's file rewritten",
         [&] {
             QFile::remove(user);
             WriteFile(system + QStringLiteral("/kdeglobals"), scheme(50));
         },
         "#322e32"},
        {"the system's file removed", [&] { QFile::remove(system + QStringLiteral("/kdeglobals")); }, "none"},
        {"Plasma's default scheme installed", [&] { WriteFile(defaultScheme, scheme(60)); }, "#3c2e32"},
        {"a kdeglobals of no scheme, as Plasma writes first",
         [&] { WriteFile(user, "[General]\nXftHintStyle=hintslight\n[KDE]\nSingleClick=false\n"); }, "#3c2e32"},
        {"the default scheme rewritten in place",
         [&] {
             WaitUntilAWriteIsStampedAnew(defaultScheme);
             WriteFile(defaultScheme, scheme(70));
         },
         "#462e32"},
        {"a scheme chosen", [&] { WriteFile(user, scheme(80)); }, "#502e32"},
        {"the scheme given up again", [&] { QFile::remove(user); }, "#462e32"},
        {"the default scheme a pipe",
         [&] {
             QFile::remove(defaultScheme);
             ASSERT_EQ(::mkfifo(defaultScheme.toLocal8Bit().constData(), 0600), 0);
         },
         "none"},
    };
    for (const auto& [name, change, expected] : cases) {
        change();
        EXPECT_EQ(face(), expected) << name;
        // Read again with nothing changed: the same.
        EXPECT_EQ(face(), expected) << name << ", read again";
    }
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

// qt6ct's settings are written by the toolkit's settings class, which puts
// a path with a comma or a space in quotes; the colour file is the one that
// the unquoted path names, and a change to it is read.
TEST(Qt6ctSchemeReader, ReadsTheColourFileTheSettingsNameAndItsChanges)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/qt6ct")));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    const QString colours = home.path() + QStringLiteral("/my, colours.conf");
    const auto palette = [](const char* window) {
        QStringList roles(21, QStringLiteral("#ff808080"));
        roles[QPalette::Window] = QString::fromLatin1(window);
        roles[QPalette::WindowText] = QStringLiteral("#ffe8e0c8");
        return QStringLiteral("[ColorScheme]\nactive_colors=%1\n").arg(roles.join(QStringLiteral(", "))).toUtf8();
    };
    WriteFile(config + QStringLiteral("/qt6ct/qt6ct.conf"),
              QStringLiteral("[Appearance]\ncustom_palette=true\ncolor_scheme_path=\"%1\"\n").arg(colours).toUtf8());
    desktop::Qt6ctSchemeReader reader;
    const auto face = [&reader] {
        const auto read = reader.Read();
        return read ? Name(read->face) : std::string("none");
    };
    const struct {
        const char* name;
        std::function<void()> change;
        const char* face;
    } cases[] = {
        {"no colour file yet", [] {}, "invalid"},
        {"the colour file written", [&] { WriteFile(colours, palette("#ff3a4a5a")); }, "#3a4a5a"},
        {"the colour file rewritten in place",
         [&] {
             WaitUntilAWriteIsStampedAnew(colours);
             WriteFile(colours, palette("#ff5a4a3a"));
         },
         "#5a4a3a"},
        {"the custom palette turned off",
         [&] {
             WriteFile(config + QStringLiteral("/qt6ct/qt6ct.conf"),
                       QStringLiteral("[Appearance]\ncustom_palette=false\ncolor_scheme_path=\"%1\"\n")
                           .arg(colours)
                           .toUtf8());
         },
         "none"},
    };
    for (const auto& [name, change, expected] : cases) {
        change();
        EXPECT_EQ(face(), expected) << name;
    }
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
