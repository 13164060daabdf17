#pragma once

// Reads the desktop's settings files while the program
// runs. Whatever lies at such a path is the user's, or another program's,
// to put there: a pipe that nobody writes, a device, or a file far larger
// than any settings are. Opening one of those with a plain blocking open
// would hold the window for ever, so every settings file the program reads
// goes through here, and only a regular file of a sensible size is read.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace desktop {

// What tells one version of a file from the next without reading it: the
// file that stands at the path (device and inode), its size and the time
// it was last written, to the nanosecond. A path with nothing there has
// the stamp of an absent file.
struct FileStamp {
    bool present = false;
    // A regular file, the only kind that is ever read.
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of what stands at `path` now, looked at without opening it.
FileStamp StampOf(const QString& path);

// One settings file as read: its stamp as the open file had it, and its
// bytes where it is a regular file of a sensible size.
struct SettingsRead {
    FileStamp stamp;
    std::optional<QByteArray> bytes;
};

// Reads the settings file at `path` without ever waiting: it is opened
// without blocking, and read only where the opened file is a regular one
// no larger than settings files are.
SettingsRead ReadSettingsFile(const QString& path);

// The value of `key` in `group` of one INI text, if it is there; as KDE
// and the toolkit read such files, a key that is there twice has its later
// value.
std::optional<QString> IniEntry(QStringView text, QStringView group, QStringView key);

} // namespace desktop
