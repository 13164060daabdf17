#include "desktop/Desktop.h"

#include "desktop/DesktopScheme.h"
#include "desktop/DesktopStart.h"
#include "desktop/Guard.h"
#include "desktop/X11Properties.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

namespace desktop {

std::string ProgramName()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !exe.stem().empty())
        return exe.stem().string();
    // Without /proc (a sandbox may hide it), the name the program was
    // started by says the same, short of any link it was started through.
    return std::filesystem::path(program_invocation_short_name).stem().string();
}

struct Session::State {
    Toolkit toolkit;
    // Goes before the toolkit does.
    std::unique_ptr<DesktopScheme> scheme;
};

Session::Session(Program program)
    : state_(std::make_unique<State>())
{
    SetErrorReport(std::move(program.reportError));
    // A write to a peer that has gone (the X server ended, a compositor or
    // bus that closed) would otherwise end the program by SIGPIPE before
    // the toolkit reads that the connection broke. Ignored, the write fails
    // with EPIPE instead: libxcb then marks its connection broken and the
    // toolkit ends the program with its line and exit code 1, as it does
    // whenever the X server goes away.
    std::signal(SIGPIPE, SIG_IGN);
    bool sessionBus = false;
    try {
        sessionBus = StartToolkit(state_->toolkit, program.name);
    } catch (const NoDisplay& error) {
        // Nothing of the toolkit was built: one line says why there is no
        // window.
        TellUser(error.what());
        throw;
    }

    const QString name = QString::fromStdString(program.name);
    QApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(name);
    // The desktop's colours where it has a scheme and the classic ones where
    // it has none. The portal is asked only where a bus answers: with none,
    // nothing may connect.
    state_->scheme = std::make_unique<DesktopScheme>(sessionBus, std::move(program.coloursChanged));
    if (program.iconXpm)
        QApplication::setWindowIcon(QIcon(QPixmap(program.iconXpm)));
}

Session::~Session()
{
    state_->scheme.reset();
    SetErrorReport({});
    state_->toolkit.texts.reset();
    state_->toolkit.application.reset();
}

void Session::Watch(QWidget& window)
{
    state_->scheme->Watch(window);
}

void Session::BeforeFirstShow()
{
    state_->scheme->Settle();
}

void NameMinimised(QWidget& window, const QString& name)
{
    window.setWindowIconText(name);
    // The native window is made first so that it has both names when the
    // window manager first sees it.
    window.winId();
    SetLegacyIconName(window, name);
}

} // namespace desktop
