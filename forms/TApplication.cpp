#include "forms/TApplication.h"

#include "forms/Exception.h"
#include "forms/TForm.h"
#include "forms/detail/ApplicationState.h"
#include "forms/detail/Dispatch.h"
#include "forms/detail/ToolkitWidget.h"

#include "forms/resources/mainicon.xpm"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

TApplication* Application = nullptr;

TApplication::TApplication()
    : TComponent(nullptr)
    , state_(std::make_unique<forms::detail::ApplicationState>())
{
    state_->title = desktop::ProgramName();
    // The desktop is asked what it offers before the toolkit is built on it,
    // and its colours are taken: each form follows a new scheme, and an
    // error in following it is reported as a handler's would be.
    desktop::Program program;
    program.name = state_->title;
    program.iconXpm = mainicon;
    program.coloursChanged = [this] {
        forms::detail::Guard([this] {
            for (TForm* form : state_->forms)
                form->SystemColoursChanged({});
        });
    };
    program.reportError = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            forms::detail::HandlerScope::ReportCurrentError();
        }
    };
    state_->desktop = std::make_unique<desktop::Session>(std::move(program));
    // Only the main form ends the program; a closing message box must not.
    QApplication::setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    // The forms and their controls go while the toolkit still exists.
    DestroyComponents();
    state_->desktop.reset();
}

void TApplication::Initialize()
{
}

void TApplication::FormCreated(TForm& form)
{
    state_->forms.push_back(&form);
    state_->desktop->Watch(forms::detail::WidgetOf(form));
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
    state_->desktop->BeforeFirstShow();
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
        QCoreApplication::instance(),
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
