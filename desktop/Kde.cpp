#include "desktop/Kde.h"

#include "desktop/Qt6ct.h"

#include <QColor>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <array>

namespace desktop {

namespace {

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

bool KdeThemeNamed(const QString& theme)
{
    return theme.startsWith(QLatin1String("kde"), Qt::CaseInsensitive);
}

} // namespace

bool FollowsKdeScheme()
{
    const QString theme = PlatformThemeName();
    // Another platform theme chosen by name on a KDE desktop is the user's
    // way of leaving KDE's scheme aside.
    if (!theme.isEmpty() && !KdeThemeNamed(theme))
        return false;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    for (const QString& desktop : desktops)
        if (desktop.trimmed().compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The toolkit builds its KDE theme for a session of version 4 and later
// where its desktop is KDE alone, read from XDG_CURRENT_DESKTOP or, where
// that is unset, from the older variables; or where it is named.
bool ToolkitReadsKdeSettings()
{
    if (qEnvironmentVariableIntValue("KDE_SESSION_VERSION") < 4)
        return false;
    if (KdeThemeNamed(PlatformThemeName()))
        return true;
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    if (!desktop.isEmpty())
        return desktop == "KDE";
    const QByteArray session = qgetenv("DESKTOP_SESSION");
    return !qEnvironmentVariableIsEmpty("KDE_FULL_SESSION") || session == "kde" || session == "plasma";
}

QStringList KdeGlobalsFiles()
{
    QStringList files;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files += folder + QStringLiteral("/kdeglobals");
    return files;
}

QStringList KdeDefaultSchemeFiles()
{
    QStringList files;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        files += folder + QStringLiteral("/color-schemes/BreezeLight.colors");
    return files;
}

std::optional<SchemeColours> KdeScheme(const QStringList& texts)
{
    const auto find = [&texts](const char* group, const char* key) -> std::optional<QString> {
        for (const QString& text : texts)
            if (auto value = IniEntry(text, QString::fromLatin1(group), QString::fromLatin1(key)))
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

std::optional<SchemeColours> KdeSchemeReader::Read()
{
    const QStringList globals = KdeGlobalsFiles();
    const QStringList files = globals + KdeDefaultSchemeFiles();
    bool same = read_ && qsizetype(stamps_.size()) == files.size();
    for (qsizetype i = 0; same && i < files.size(); ++i)
        same = stamps_[size_t(i)].first == files[i] && stamps_[size_t(i)].second == StampOf(files[i]);
    if (same)
        return scheme_;
    // The stamps kept are those of the files as they were opened, so that
    // a file replaced between the look and the read is read again next
    // time rather than taken for the one that was read.
    stamps_.clear();
    QStringList texts;
    for (const QString& file : globals) {
        SettingsRead read = ReadSettingsFile(file);
        stamps_.emplace_back(file, read.stamp);
        if (read.bytes)
            texts.push_back(QString::fromUtf8(*read.bytes));
    }
    scheme_ = KdeScheme(texts);
    // Plasma's default scheme is read only where kdeglobals names none, from
    // the first of its files that names one; the others are only looked at,
    // so that one installed or removed later is still told.
    for (qsizetype i = globals.size(); i < files.size(); ++i) {
        if (scheme_) {
            stamps_.emplace_back(files[i], StampOf(files[i]));
            continue;
        }
        SettingsRead read = ReadSettingsFile(files[i]);
        stamps_.emplace_back(files[i], read.stamp);
        if (read.bytes)
            scheme_ = KdeScheme({QString::fromUtf8(*read.bytes)});
    }
    read_ = true;
    return scheme_;
}

namespace {

// KDE's two words of a change: any KDE program may say either, so the
// sender is not named; what is said is only a reason to look at
// kdeglobals' stamps again.
const struct {
    const char *path, *interface, *member;
} kdeChangeSignals[] = {
    {"/KGlobalSettings", "org.kde.KGlobalSettings", "notifyChange"},
    {"/kdeglobals", "org.kde.kconfig.notify", "ConfigChanged"},
};

} // namespace

void ListenForKdeChanges(QDBusConnection& bus, QObject* receiver, const char* slot)
{
    for (const auto& [path, interface, member] : kdeChangeSignals)
        bus.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(member),
                    receiver, slot);
}

void StopListeningForKdeChanges(QDBusConnection& bus, QObject* receiver, const char* slot)
{
    for (const auto& [path, interface, member] : kdeChangeSignals)
        bus.disconnect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
                       QString::fromLatin1(member), receiver, slot);
}

namespace {

bool WouldBlock(const QString& path)
{
    const FileStamp stamp = StampOf(path);
    return stamp.present && !stamp.regular;
}

} // namespace

std::optional<QStringList> Kde4GlobalsFiles(const QString& system)
{
    // The prefixes in the toolkit's order: KDEHOME, KDEDIRS, ~/.kde4 and
    // ~/.kde where they are folders, the prefixes that /etc/kde4rc names,
    // and /etc/kde4 where it is a folder.
    QStringList prefixes;
    if (const QString home = qEnvironmentVariable("KDEHOME"); !home.isEmpty())
        prefixes += home;
    prefixes += qEnvironmentVariable("KDEDIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : {QDir::homePath() + QStringLiteral("/.kde4"), QDir::homePath() + QStringLiteral("/.kde")})
        if (QFileInfo(folder).isDir())
            prefixes += folder;
    // The toolkit reads /etc/kde4rc with a blocking open wherever it is
    // readable, so one that is not a regular file holds it as kdeglobals
    // would; a regular one is read here as the toolkit reads it, its list
    // of prefixes parted by commas.
    const QString rc = system + QStringLiteral("/kde4rc");
    if (QFileInfo(rc).isReadable()) {
        const SettingsRead read = ReadSettingsFile(rc);
        if (!read.stamp.regular)
            return std::nullopt;
        if (read.bytes)
            if (auto listed = IniEntry(QString::fromUtf8(*read.bytes), u"Directories-default", u"prefixes"))
                for (const QString& prefix : listed->split(QLatin1Char(','), Qt::SkipEmptyParts))
                    prefixes += prefix.trimmed();
    }
    if (const QString folder = system + QStringLiteral("/kde4"); QFileInfo(folder).isDir())
        prefixes += folder;
    prefixes.removeDuplicates();
    QStringList files;
    for (const QString& prefix : prefixes)
        files += prefix + QStringLiteral("/share/config/kdeglobals");
    return files;
}

bool KdeSettingsWouldBlock(const QString& system)
{
    if (!ToolkitReadsKdeSettings())
        return false;
    // A KDE 4 session has the toolkit read kdeglobals under KDE 4's own
    // prefixes rather than in the XDG configuration folders.
    std::optional<QStringList> files = KdeGlobalsFiles();
    if (qEnvironmentVariableIntValue("KDE_SESSION_VERSION") == 4)
        files = Kde4GlobalsFiles(system);
    if (!files)
        return true;
    for (const QString& file : *files)
        if (WouldBlock(file))
            return true;
    return false;
}

} // namespace desktop
