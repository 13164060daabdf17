#pragma once

// Layer-internal: what the application object keeps of the toolkit.

#include <QApplication>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

class TForm;

namespace forms::detail {

class DesktopScheme;

struct ApplicationState {
    ApplicationState();
    ~ApplicationState();

    // The toolkit keeps a reference to its argument count for its lifetime.
    int argc = 1;
    std::string argv0;
    // The platform the toolkit is told to start on, when the layer chooses.
    std::string platformOption = "-platform";
    std::string platform;
    char* argv[4] = {nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<QApplication> toolkit;
    // The toolkit's own texts in the user's language, while one is loaded.
    std::unique_ptr<QTranslator> toolkitTexts;
    // Goes before the toolkit does.
    std::unique_ptr<DesktopScheme> scheme;

    std::string title;
    TForm* mainForm = nullptr;
    std::vector<TForm*> forms;
    bool terminated = false;
    bool reporting = false;
    bool reportQueued = false;
};

/// The executable's file name without directory or extension.
std::string ExecutableTitle();

} // namespace forms::detail
