#include "desktop/SettingsFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

// Settings are a few kilobytes; a file far larger is not one.
constexpr std::int64_t maxSettingsBytes = 1 << 20;

FileStamp StampFrom(const struct stat& info)
{
    FileStamp stamp;
    stamp.present = true;
    stamp.regular = S_ISREG(info.st_mode);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

} // namespace

FileStamp StampOf(const QString& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return StampFrom(info);
}

SettingsRead ReadSettingsFile(const QString& path)
{
    SettingsRead result;
    if (path.isEmpty())
        return result;
    // Without O_NONBLOCK, opening a pipe waits for a writer; with it, the
    // open returns at once and the descriptor says what it is.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return result;
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        result.stamp = StampFrom(info);
        if (S_ISREG(info.st_mode) && info.st_size <= maxSettingsBytes) {
            QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
            qsizetype done = 0;
            // The file may have grown since fstat; what is past the size it
            // had then is left for the next read, which its new stamp asks.
            while (done < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
            }
            bytes.truncate(done);
            result.bytes = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

std::optional<QString> IniEntry(QStringView text, QStringView group, QStringView key)
{
    std::optional<QString> found;
    bool inGroup = false;
    for (QStringView line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line.size() == group.size() + 2 && line.endsWith(QLatin1Char(']')) &&
                line.sliced(1, group.size()) == group;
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

} // namespace desktop
