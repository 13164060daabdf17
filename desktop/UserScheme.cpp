#include "desktop/UserScheme.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <array>

namespace desktop {

namespace {

QString ThemeName()
{
    return qEnvironmentVariable("QT_QPA_PLATFORMTHEME").section(QLatin1Char(':'), 0, 0).trimmed();
}

bool OnKde()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    for (const QString& desktop : desktops)
        if (desktop.trimmed().compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A KDE colour: "r,g,b" or "r,g,b,a" with each part from 0 to 255, or
// "#rrggbb". Anything else is no colour, rather than the black or the
// clipped value that a lenient reading would make of it.
QColor KdeColour(const QString& text)
{
    const QString value = text.trimmed();
    if (value.startsWith(QLatin1Char('#')))
        return value.size() == 7 ? QColor::fromString(value) : QColor();
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4)
        return QColor();
    std::array<int, 4> channel{0, 0, 0, 255};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        channel[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || channel[i] < 0 || channel[i] > 255)
            return QColor();
    }
    return QColor(channel[0], channel[1], channel[2]);
}

// The value of `key` in `group` of one settings text, if it is there; as
// KDE reads it, a key that is there twice has its later value.
std::optional<QString> Entry(const QString& text, const QString& group, const QString& key)
{
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    std::optional<QString> found;
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == key)
            found = line.mid(equals + 1).toString();
    }
    return found;
}

} // namespace

std::optional<SchemeColours> KdeScheme(const QStringList& texts)
{
    const auto find = [&texts](const char* group, const char* key) -> std::optional<QString> {
        for (const QString& text : texts)
            if (auto value = Entry(text, QString::fromLatin1(group), QString::fromLatin1(key)))
                return value;
        return std::nullopt;
    };
    const std::optional<QString> face = find("Colors:Window", "BackgroundNormal");
    if (!face)
        return std::nullopt;
    // A colour that a scheme leaves out falls back on one that it has, so
    // that only what is named and wrong makes the scheme unreadable.
    const auto colour = [&](const char* group, const char* key, const QColor& otherwise) {
        const std::optional<QString> value = find(group, key);
        return value ? KdeColour(*value) : otherwise;
    };
    SchemeColours scheme;
    scheme.face = KdeColour(*face);
    scheme.text = colour("Colors:Window", "ForegroundNormal", QColor());
    scheme.base = colour("Colors:View", "BackgroundNormal", scheme.face);
    scheme.baseText = colour("Colors:View", "ForegroundNormal", scheme.text);
    scheme.highlight = colour("Colors:Selection", "BackgroundNormal", scheme.text);
    scheme.highlightedText = colour("Colors:Selection", "ForegroundNormal", scheme.face);
    return scheme;
}

namespace {

// qt6ct keeps the palette that the user made in a file of its own, each
// group's colours in the order of the toolkit's roles, as "#aarrggbb".
std::optional<SchemeColours> Qt6ctScheme()
{
    const QString config =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("qt6ct/qt6ct.conf"));
    if (config.isEmpty())
        return std::nullopt;
    const QSettings settings(config, QSettings::IniFormat);
    if (!settings.value(QStringLiteral("Appearance/custom_palette")).toBool())
        return std::nullopt;
    const QString path = settings.value(QStringLiteral("Appearance/color_scheme_path")).toString();
    // The path is the user's to set: a pipe or a device there would hold the
    // window for ever, so only a regular file is read.
    if (!QFileInfo(path).isFile())
        return SchemeColours{};
    const QSettings scheme(path, QSettings::IniFormat);
    const QStringList active = scheme.value(QStringLiteral("ColorScheme/active_colors")).toStringList();
    const auto role = [&active](QPalette::ColorRole r) {
        return r < active.size() ? QColor::fromString(active[r].trimmed()) : QColor();
    };
    // A palette that names no colours at all, or a file that is not there,
    // is still the user's choice, and one that cannot be painted with.
    return SchemeColours{role(QPalette::Window), role(QPalette::WindowText), role(QPalette::Base),
                         role(QPalette::Text),   role(QPalette::Highlight),  role(QPalette::HighlightedText)};
}

} // namespace

std::optional<SchemeColours> UserScheme()
{
    // qt6ct's palette is the user's wherever qt6ct is the platform theme:
    // read from its file, since qt6ct itself stops handing it over once the
    // application has set a palette of its own.
    if (ThemeName() == QLatin1String("qt6ct"))
        return Qt6ctScheme();
    // Another platform theme chosen by name on a KDE desktop is the user's
    // way of leaving KDE's scheme aside.
    const QString theme = ThemeName();
    if (!OnKde() || !(theme.isEmpty() || theme.startsWith(QLatin1String("kde"), Qt::CaseInsensitive)))
        return std::nullopt;
    // The user's settings first, then the system's, as KDE reads them.
    QStringList texts;
    for (const QString& path :
         QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"))) {
        QFile file(path);
        // Settings are a few kilobytes; a file far larger is not one.
        if (file.open(QIODevice::ReadOnly) && file.size() < (1 << 20))
            texts.push_back(QString::fromUtf8(file.read(1 << 20)));
    }
    return KdeScheme(texts);
}

} // namespace desktop
