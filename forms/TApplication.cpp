#include "forms/TApplication.h"

#include "forms/Exception.h"
#include "forms/TForm.h"
#include "forms/detail/ApplicationState.h"
#include "forms/detail/DesktopScheme.h"
#include "forms/detail/Dispatch.h"
#include "forms/detail/WaylandFrames.h"

#include "forms/resources/mainicon.xpm"

#include <QAccessible>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStyle>

#include <sys/stat.h>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {

// Japanese form fonts of the classic platform and the Debian fonts that look
// like them: proportional gothic for proportional gothic.
void SubstituteFonts()
{
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"));
}

// Whether the environment leads to a session bus: an address of its own, or
// the bus socket in the runtime directory, which libdbus tries next. libdbus
// takes that one only when it is itself a socket (not a link to one) and
// belongs to the user the program runs as; a runtime directory handed on
// from another user (`sudo -E`) or a link there leads it to start a bus of
// its own just as no socket does. So this asks exactly what libdbus asks.
bool SessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat socket = {};
    return !runtime.isEmpty() && ::lstat((runtime + "/bus").constData(), &socket) == 0 && S_ISSOCK(socket.st_mode) &&
        socket.st_uid == ::getuid();
}

// The toolkit's accessibility bridge asks for the session bus the first time
// anything wonders whether a screen reader is about. Where there is no bus
// to find, libdbus would start one of its own through dbus-launch, which
// outlives the program and leaves its address under ~/.dbus. So there the
// bridge is woken at once, with libdbus told for just that call that there
// is no session bus: it then stays off for the whole run, and a user with no
// bus has no screen reader to lose. Nothing is started in between, so no
// other process ever sees the variable.
void KeepAccessibilityOffTheMissingBus()
{
    if (SessionBusKnown())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QAccessible::isActive();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The texts that come from the toolkit rather than the program, a message
// box's buttons and the scroll bar's menu, are the system's own and so in
// the user's language; the program's own texts stay as they are. A language
// the toolkit has no translation for keeps its English, without a word.
std::unique_ptr<QTranslator> LoadToolkitTexts()
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

// Where the compositor draws no window frames, the toolkit draws a generic
// one of its own that looks like no other window there (mutter, GNOME's
// compositor, is such a one); on XWayland the compositor frames the window
// as its own. So the program goes to X11 there when an X server is at hand.
// Where the compositor draws frames (KWin, sway), Wayland is right: on
// XWayland the window would be scaled up and blurred. A platform the user
// chose wins, and outside a Wayland session, or with no X server to go to,
// there is nothing to ask.
std::string ChosenPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "x11")
        return {};
    return forms::detail::AskWaylandFrames() == forms::detail::WaylandFrames::ByClient ? "xcb" : std::string();
}

} // namespace

TApplication::TApplication()
    : TComponent(nullptr)
    , state_(std::make_unique<forms::detail::ApplicationState>())
{
    state_->title = forms::detail::ExecutableTitle();
    // The toolkit sees only the program's name, never the real command line,
    // so none of its own options (-platform, -style, -geometry ...) apply;
    // the one it may be given is the layer's own choice of platform.
    state_->argv0 = state_->title;
    state_->argv[0] = state_->argv0.data();
    state_->platform = ChosenPlatform();
    if (!state_->platform.empty()) {
        state_->argv[state_->argc++] = state_->platformOption.data();
        state_->argv[state_->argc++] = state_->platform.data();
    }
    state_->toolkit = std::make_unique<QApplication>(state_->argc, state_->argv);
    KeepAccessibilityOffTheMissingBus();
    state_->toolkitTexts = LoadToolkitTexts();

    QApplication::setApplicationName(QString::fromStdString(state_->title));
    QGuiApplication::setDesktopFileName(QString::fromStdString(state_->title));
    // Only the main form ends the program; a closing message box must not.
    QApplication::setQuitOnLastWindowClosed(false);

    // The classic look, in the desktop's colours where it has a scheme and in
    // the classic ones where it has none. The portal is asked only where
    // there is a bus to ask it on: with none, nothing may connect.
    QApplication::setStyle(QStringLiteral("Windows"));
    state_->scheme = std::make_unique<forms::detail::DesktopScheme>(SessionBusKnown(), [this] {
        forms::detail::Guard([this] {
            for (TForm* form : state_->forms)
                form->SystemColoursChanged({});
        });
    });
    SubstituteFonts();
    QApplication::setWindowIcon(QIcon(QPixmap(mainicon)));
}

TApplication::~TApplication()
{
    // The forms and their controls go while the toolkit still exists.
    DestroyComponents();
    state_->scheme.reset();
    state_->toolkitTexts.reset();
    state_->toolkit.reset();
}

void TApplication::Initialize()
{
}

void TApplication::FormCreated(TForm& form)
{
    state_->forms.push_back(&form);
    form.AfterConstruction({});
    if (!state_->mainForm)
        state_->mainForm = &form;
}

void TApplication::FormDestroyed(forms::detail::PassKey<TForm>, TForm& form)
{
    std::erase(state_->forms, &form);
    if (state_->mainForm == &form)
        state_->mainForm = nullptr;
}

void TApplication::Run()
{
    if (state_->terminated)
        return;
    // The portal's answers decide the colours that the window opens in.
    state_->scheme->Settle();
    if (state_->mainForm)
        state_->mainForm->Show();
    QApplication::exec();
}

void TApplication::Terminate()
{
    state_->terminated = true;
    QCoreApplication::quit();
}

bool TApplication::Terminated() const
{
    return state_->terminated;
}

void TApplication::ShowException(Exception* E)
{
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(state_->title),
                    QString::fromStdString(E ? E->Message() : std::string()), QMessageBox::Ok, active);
    box.exec();
    // The window that was active and the control that had the focus get
    // them back, whatever the window system does on its own.
    if (active && active->isVisible()) {
        active->activateWindow();
        if (focus)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TApplication::HandleException(TObject*) noexcept
{
    const std::exception_ptr error = std::current_exception();
    if (!error)
        return;
    // One report at a time. The box runs a message loop of its own, so the
    // ticks go on behind it; a handler that fails on every tick would
    // otherwise stack up a new box each time. Errors raised while a report
    // is open are therefore dropped, not queued.
    if (state_->reporting)
        return;
    state_->reporting = true;
    try {
        try {
            std::rethrow_exception(error);
        } catch (Exception& e) {
            ShowException(&e);
        } catch (const std::exception& e) {
            // Errors from the standard library are reported like the
            // program's own, with their own text.
            Exception wrapped(e.what());
            ShowException(&wrapped);
        } catch (...) {
            Exception wrapped("不明な例外が発生しました。");
            ShowException(&wrapped);
        }
    } catch (...) {
        // The report itself failed (out of memory, most likely): there is
        // nowhere left to report to, and the loop must go on.
    }
    state_->reporting = false;
}

// The report waits until the event that failed has been handled, as it would
// in a message loop that catches errors per message. This matters for timer
// ticks: the toolkit delivers no further tick of a timer while one of its
// ticks is still being handled, so a report opened from inside a tick would
// stop the ball behind it.
void TApplication::ReportAfterEvent(forms::detail::PassKey<forms::detail::HandlerScope>,
                                    std::exception_ptr error) noexcept
{
    // While a report is open or about to open, further errors are dropped:
    // see HandleException.
    if (state_->reporting || state_->reportQueued)
        return;
    state_->reportQueued = true;
    QMetaObject::invokeMethod(
        state_->toolkit.get(),
        [this, error] {
            state_->reportQueued = false;
            try {
                std::rethrow_exception(error);
            } catch (...) {
                HandleException(nullptr);
            }
        },
        Qt::QueuedConnection);
}

const std::string& TApplication::Title() const
{
    return state_->title;
}

TForm* TApplication::MainForm() const
{
    return state_->mainForm;
}
