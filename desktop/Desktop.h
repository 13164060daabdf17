#pragma once

// What the component layer asks of the desktop, and the one header of the
// desktop library that the layer includes. A Session starts the toolkit on
// the desktop it finds and keeps the program in step with that desktop for
// the whole run; it knows nothing of the components, only of the toolkit's
// windows.

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QString;
class QWidget;

namespace desktop {

// The executable's file name without directory or extension: the name the
// program goes by on the desktop and in its messages.
std::string ProgramName();

// Thrown by Session's constructor where there is nothing to show a window
// on, once it has printed the one line that says so; nothing of the toolkit
// is left.
class NoDisplay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the program tells the desktop about itself.
struct Program {
    // The program's name, as ProgramName gives it.
    std::string name;
    // The program's icon, as XPM data.
    const char* const* iconXpm = nullptr;
    // Runs after every change of the desktop's colour scheme that changed
    // the application palette.
    std::function<void()> coloursChanged;
    // Takes an error that a call from the toolkit into the desktop code
    // raised, for the program to report.
    std::function<void(std::exception_ptr)> reportError;
};

class Session {
public:
    // Asks the desktop what it offers (its compositor, its session bus, the
    // settings files of its platform theme), builds the toolkit on that,
    // names the program to the desktop and gives it its icon, and sets the
    // palette from the desktop's colour scheme, asking the desktop portal
    // for it where a bus answers. Throws NoDisplay.
    explicit Session(Program program);
    // The scheme's watch ends first, then the toolkit goes.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Listens to a top-level window for the news of a new theme or palette.
    void Watch(QWidget& window);

    // Takes what the portal has answered by now, waiting a few milliseconds
    // at most, or up to a few seconds where the program's questions are
    // starting the portal; call it once, just before the first window is
    // shown.
    void BeforeFirstShow();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Names a top-level window's minimised form on the desktop, in every
// property a task bar may read. Call it before the window is first mapped.
void NameMinimised(QWidget& window, const QString& name);

} // namespace desktop
