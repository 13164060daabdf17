// The start's guard of the toolkit's KDE theme on a KDE 4 session, whose
// kdeglobals the toolkit reads under each of KDE 4's prefixes: KDEHOME, each
// of KDEDIRS, ~/.kde4 and ~/.kde, those that the system's kde4rc names, and
// the system's kde4 folder. A pipe nobody writes at any of them would hold
// the toolkit's blocking open for ever, and so must keep the theme off; as
// must a kde4rc that is itself a pipe, which the toolkit opens to find the
// prefixes. The system's folder is one of the test's own in place of /etc.

#include "desktop/Kde.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

using desktop::KdeSettingsWouldBlock;

namespace {

// Sets a variable for one case, and puts back what was there before.
class Variable {
public:
    Variable(const char* name, const std::string& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    ~Variable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Makes `path` under `root`, with its folders: a pipe, or a regular file
// holding `text`.
void Make(const QString& root, const std::string& path, bool pipe, const std::string& text = {})
{
    const QString full = root + QLatin1Char('/') + QString::fromStdString(path);
    ASSERT_TRUE(QDir().mkpath(full.section(QLatin1Char('/'), 0, -2))) << path;
    if (pipe) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(full).constData(), 0600), 0) << path;
        return;
    }
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    file.write(text.data(), qint64(text.size()));
}

// `text` with each {root} made the case's root.
std::string Rooted(std::string text, const QString& root)
{
    const std::string at = root.toStdString();
    for (std::size_t found; (found = text.find("{root}")) != std::string::npos;)
        text.replace(found, 6, at);
    return text;
}

} // namespace

TEST(KdeStartGuard, AKde4SessionIsHeldByAPipeAtAnyOfKde4sPrefixes)
{
    struct Case {
        const char* name;
        // KDEHOME and KDEDIRS, each {root} the case's root; empty: unset.
        std::string kdeHome, kdeDirs;
        // The system's kde4rc: none, a regular file with this text, or a pipe.
        enum { NoRc, RcText, RcPipe } rc;
        std::string rcText;
        // Where kdeglobals lies under the root; a folder made beside it.
        std::vector<std::string> kdeglobals;
        std::string folder;
        bool pipe;
        bool blocks;
    };
    const std::string rc = "[Directories-default]\nprefixes={root}/first, {root}/second\n";
    const Case cases[] = {
        {"a pipe under KDEHOME",
         "{root}/kdehome",
         "",
         Case::NoRc,
         "",
         {"kdehome/share/config/kdeglobals"},
         "",
         true,
         true},
        {"a pipe under the second of KDEDIRS",
         "",
         "{root}/dirs/a:{root}/dirs/b",
         Case::NoRc,
         "",
         {"dirs/b/share/config/kdeglobals"},
         "dirs/a",
         true,
         true},
        {"a pipe under ~/.kde4", "", "", Case::NoRc, "", {"home/.kde4/share/config/kdeglobals"}, "", true, true},
        {"a pipe under ~/.kde", "", "", Case::NoRc, "", {"home/.kde/share/config/kdeglobals"}, "", true, true},
        {"a pipe under the second prefix that kde4rc names",
         "",
         "",
         Case::RcText,
         rc,
         {"second/share/config/kdeglobals"},
         "first",
         true,
         true},
        {"kde4rc itself a pipe", "", "", Case::RcPipe, "", {}, "", true, true},
        {"a pipe under the system's kde4 folder",
         "",
         "",
         Case::NoRc,
         "",
         {"system/kde4/share/config/kdeglobals"},
         "",
         true,
         true},
        {"regular files at every prefix",
         "{root}/kdehome",
         "{root}/dirs/a:{root}/dirs/b",
         Case::RcText,
         rc,
         {"kdehome/share/config/kdeglobals", "dirs/b/share/config/kdeglobals", "home/.kde4/share/config/kdeglobals",
          "home/.kde/share/config/kdeglobals", "second/share/config/kdeglobals", "system/kde4/share/config/kdeglobals"},
         "",
         false,
         false},
        // Plasma's place, which the toolkit does not read on KDE 4.
        {"a pipe where Plasma keeps kdeglobals", "", "", Case::NoRc, "", {"home/.config/kdeglobals"}, "", true, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString root = scratch.path();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/home")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/system")));
        const Variable home("HOME", root.toStdString() + "/home");
        const Variable config("XDG_CONFIG_HOME", root.toStdString() + "/home/.config");
        const Variable configDirs("XDG_CONFIG_DIRS", root.toStdString() + "/xdg");
        const Variable desktop("XDG_CURRENT_DESKTOP", "KDE");
        const Variable full("KDE_FULL_SESSION", "true");
        const Variable version("KDE_SESSION_VERSION", "4");
        const Variable theme("QT_QPA_PLATFORMTHEME", "");
        const Variable kdeHome("KDEHOME", Rooted(c.kdeHome, root));
        const Variable kdeDirs("KDEDIRS", Rooted(c.kdeDirs, root));
        if (c.rc != Case::NoRc)
            Make(root, "system/kde4rc", c.rc == Case::RcPipe, Rooted(c.rcText, root));
        for (const std::string& path : c.kdeglobals)
            Make(root, path, c.pipe, "[General]\n");
        if (!c.folder.empty()) {
            ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QString::fromStdString(c.folder)));
        }
        EXPECT_EQ(KdeSettingsWouldBlock(root + QStringLiteral("/system")), c.blocks) << c.name;
    }
}
