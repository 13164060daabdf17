#include "desktop/Qt6ct.h"

#include <QColor>
#include <QPalette>
#include <QStandardPaths>
#include <QStringList>

namespace desktop {

namespace {

// A value as the toolkit's settings write it: a text with commas, spaces
// or quotes in it is written in quotes, with backslashes before the
// quotes and backslashes within; anything else is written as it is.
QString IniValue(QStringView value)
{
    value = value.trimmed();
    if (!value.startsWith(QLatin1Char('"')))
        return value.toString();
    QString text;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('"'))
            break;
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            text += next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                : next == QLatin1Char('t')   ? QChar(QLatin1Char('\t'))
                                             : next;
            continue;
        }
        text += c;
    }
    return text;
}

// A flag as the toolkit's settings read one: anything but nothing, "0" and
// "false" is true.
bool IniFlag(const std::optional<QString>& value)
{
    if (!value)
        return false;
    const QString text = IniValue(*value);
    return !text.isEmpty() && text != QLatin1String("0") && text.compare(QLatin1String("false"), Qt::CaseInsensitive);
}

struct Qt6ctSettings {
    bool customPalette = false;
    QString colourFile;
};

Qt6ctSettings SettingsOf(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return {};
    const QString text = QString::fromUtf8(*bytes);
    const std::optional<QString> path =
        IniEntry(text, QStringLiteral("Appearance"), QStringLiteral("color_scheme_path"));
    return {IniFlag(IniEntry(text, QStringLiteral("Appearance"), QStringLiteral("custom_palette"))),
            path ? IniValue(*path) : QString()};
}

} // namespace

QString PlatformThemeName()
{
    return qEnvironmentVariable("QT_QPA_PLATFORMTHEME").section(QLatin1Char(':'), 0, 0).trimmed();
}

bool Qt6ctNamed()
{
    return PlatformThemeName() == QLatin1String("qt6ct");
}

QString Qt6ctSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/qt6ct/qt6ct.conf");
}

SchemeColours Qt6ctPalette(QStringView text)
{
    const std::optional<QString> colours =
        IniEntry(text, QStringLiteral("ColorScheme"), QStringLiteral("active_colors"));
    const QStringList active = colours ? IniValue(*colours).split(QLatin1Char(',')) : QStringList();
    const auto role = [&active](QPalette::ColorRole r) {
        return r < active.size() ? QColor::fromString(active[r].trimmed()) : QColor();
    };
    return SchemeColours{role(QPalette::Window), role(QPalette::WindowText), role(QPalette::Base),
                         role(QPalette::Text),   role(QPalette::Highlight),  role(QPalette::HighlightedText)};
}

std::optional<SchemeColours> Qt6ctSchemeReader::Read()
{
    const QString settingsFile = Qt6ctSettingsFile();
    if (!read_ || StampOf(settingsFile) != settingsStamp_) {
        const SettingsRead settings = ReadSettingsFile(settingsFile);
        const Qt6ctSettings parsed = SettingsOf(settings.bytes);
        settingsStamp_ = settings.stamp;
        customPalette_ = parsed.customPalette;
        colourFile_ = parsed.colourFile;
        // A colour file named anew is read anew, whatever its stamp.
        colourStamp_ = FileStamp{};
        read_ = false;
    }
    if (!customPalette_) {
        read_ = true;
        scheme_ = std::nullopt;
        return scheme_;
    }
    if (read_ && StampOf(colourFile_) == colourStamp_)
        return scheme_;
    const SettingsRead colours = ReadSettingsFile(colourFile_);
    colourStamp_ = colours.stamp;
    // A palette that names no colours at all, or a file that is not there,
    // is still the user's choice, and one that cannot be painted with.
    scheme_ = colours.bytes ? Qt6ctPalette(QString::fromUtf8(*colours.bytes)) : SchemeColours{};
    read_ = true;
    return scheme_;
}

bool Qt6ctSettingsWouldBlock()
{
    if (!Qt6ctNamed())
        return false;
    const SettingsRead settings = ReadSettingsFile(Qt6ctSettingsFile());
    if (settings.stamp.present && !settings.stamp.regular)
        return true;
    if (!settings.bytes)
        return false;
    const FileStamp colours = StampOf(SettingsOf(settings.bytes).colourFile);
    return colours.present && !colours.regular;
}

} // namespace desktop
