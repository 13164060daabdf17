#pragma once

// What the program does on a KDE desktop. It follows the
// colour scheme that the user chose in KDE's settings, which KDE keeps in
// kdeglobals, and reads it anew when KDE says that it changed; and at the
// start it keeps the toolkit's own KDE theme off a kdeglobals that cannot be
// read without waiting.

#include "desktop/SettingsFile.h"
#include "desktop/SystemColours.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QDBusConnection;
class QObject;

namespace desktop {

// Whether the program follows KDE's colour scheme: KDE is among the
// desktops that XDG_CURRENT_DESKTOP names, and no platform theme other than
// KDE's is chosen by name. This is wider than the toolkit's own test for
// its KDE theme, which takes KDE only where it is the one desktop named.
bool FollowsKdeScheme();

// Whether the toolkit will build its own KDE platform theme, which reads
// kdeglobals while the toolkit starts: a Plasma session (KDE 5 or later)
// as the toolkit tells one, or the KDE theme chosen by name; and a KDE 4
// session, for which the toolkit still builds it.
bool ToolkitReadsKdeSettings();

// Where KDE keeps kdeglobals, the user's first and then the system's: the
// XDG configuration folders, as the toolkit's KDE theme searches them.
QStringList KdeGlobalsFiles();

// Where Plasma's default scheme, Breeze Light, is installed: its file in
// the colour schemes folder of each XDG data folder, the user's first, as
// KDE finds the schemes that it offers.
QStringList KdeDefaultSchemeFiles();

// The scheme that the texts of KDE colour settings name (kdeglobals, or a
// scheme's .colors file), the first text that names a colour winning; none
// where they name no window colours. A colour that is named but cannot be
// read is invalid in the result.
std::optional<SchemeColours> KdeScheme(const QStringList& texts);

// The user's KDE scheme, read from kdeglobals again only when one of its
// files changed: a flood of KDE's change signals costs a look at the
// files' stamps per refresh, and no reading where nothing changed. Where
// kdeglobals names no scheme, as on a new user's first login before Plasma
// has written any, the scheme is Plasma's default one, as installed.
class KdeSchemeReader {
public:
    std::optional<SchemeColours> Read();

private:
    bool read_ = false;
    std::vector<std::pair<QString, FileStamp>> stamps_;
    std::optional<SchemeColours> scheme_;
};

// Listens for KDE's two words that its settings changed, both only a
// reason to read them again: KGlobalSettings' notifyChange and KConfig's
// ConfigChanged for kdeglobals. `slot` takes the whole message.
void ListenForKdeChanges(QDBusConnection& bus, QObject* receiver, const char* slot);

// Stops listening as ListenForKdeChanges started to.
void StopListeningForKdeChanges(QDBusConnection& bus, QObject* receiver, const char* slot);

// Where the toolkit's KDE theme reads kdeglobals on a KDE 4 session: under
// each of KDE 4's prefixes, share/config/kdeglobals. None where finding the
// prefixes would itself block, /etc/kde4rc not being a regular file.
// `system` is the folder of the system's settings, /etc, where KDE 4's
// kde4rc and kde4 are; the tests name one of their own.
std::optional<QStringList> Kde4GlobalsFiles(const QString& system = QStringLiteral("/etc"));

// Whether the toolkit's KDE theme, which opens kdeglobals with a plain
// blocking open as it starts, would find one of its files that is not a
// regular file (a pipe nobody writes) and wait on it for ever. Such a file is
// only looked at, never opened. `system` as for Kde4GlobalsFiles.
bool KdeSettingsWouldBlock(const QString& system = QStringLiteral("/etc"));

} // namespace desktop
