#pragma once

#include "forms/PassKey.h"
#include "forms/TComponent.h"

#include <memory>
#include <string>

#include <exception>

class Exception;
class TForm;
namespace forms::detail {
struct ApplicationState;
class HandlerScope;
}

/// The application object: it owns the forms, runs the message loop and
/// reports the errors that escape the handling of a message. The start-up
/// code creates the one instance, `Application`, before the entry routine
/// runs and destroys it after the routine has returned.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    /// The start hook; nothing of the program's runs here.
    void Initialize();

    /// Creates a form of class T owned by the application, stores it in
    /// Reference, runs its creation event, and makes it the main form if
    /// there is none yet. The form is not shown.
    template <class T>
    void CreateForm(T*& Reference)
    {
        T* form = new T(this);
        Reference = form;
        FormCreated(*form);
    }

    /// Shows the main form and runs the message loop until it closes.
    void Run();
    /// Ends the message loop; called when the main form closes.
    void Terminate();
    bool Terminated() const;

    /// Shows E's message in a modal box captioned with Title, with one OK
    /// button and the stop icon.
    void ShowException(Exception* E);
    /// Reports the error being handled (call it only inside a catch block).
    void HandleException(TObject* Sender) noexcept;

    /// The executable's file name without directory or extension.
    const std::string& Title() const;
    TForm* MainForm() const;

    // A form is going; it is no longer the main form.
    void FormDestroyed(forms::detail::PassKey<TForm>, TForm& form);
    // Reports `error` once the event being handled is done with.
    void ReportAfterEvent(forms::detail::PassKey<forms::detail::HandlerScope>, std::exception_ptr error) noexcept;

private:
    void FormCreated(TForm& form);

    std::unique_ptr<forms::detail::ApplicationState> state_;
};

extern TApplication* Application;
