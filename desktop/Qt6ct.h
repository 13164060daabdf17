#pragma once

// What the program does where qt6ct is the platform theme.
// qt6ct keeps the palette that the user made in a colour file that its
// settings name; the program reads it from there, since qt6ct itself stops
// handing it over once the application has set a palette of its own. At
// the start it keeps qt6ct off settings that cannot be read without
// waiting.

#include "desktop/SettingsFile.h"
#include "desktop/SystemColours.h"

#include <QString>

#include <optional>

namespace desktop {

// The platform theme named by QT_QPA_PLATFORMTHEME: its first name, as the
// toolkit tries them in turn; empty where none is named.
QString PlatformThemeName();

// Whether qt6ct is the platform theme named.
bool Qt6ctNamed();

// Where qt6ct keeps its settings: qt6ct/qt6ct.conf in the user's
// configuration folder.
QString Qt6ctSettingsFile();

// The palette of one qt6ct colour file's text: its active colours, in the
// order of the toolkit's roles, as "#aarrggbb"; a colour that is missing or
// cannot be read is invalid in the result.
SchemeColours Qt6ctPalette(QStringView text);

// qt6ct's custom palette where the user chose one, read from its files
// again only when one of them changed. A palette whose colour file is
// gone, or is not a regular file, is the user's choice still, and one that
// cannot be painted with; without a custom palette there is none.
class Qt6ctSchemeReader {
public:
    std::optional<SchemeColours> Read();

private:
    bool read_ = false;
    FileStamp settingsStamp_;
    QString colourFile_;
    bool customPalette_ = false;
    FileStamp colourStamp_;
    std::optional<SchemeColours> scheme_;
};

// Whether qt6ct, named as the platform theme, would wait for ever as the
// toolkit starts: it reads its settings and the colour file they name with
// plain blocking reads, and one of them is not a regular file. The settings
// are read here without waiting; the colour file is only looked at.
bool Qt6ctSettingsWouldBlock();

} // namespace desktop
