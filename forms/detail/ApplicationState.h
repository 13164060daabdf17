#pragma once

// Layer-internal: what the application object keeps of the toolkit.

#include "desktop/Desktop.h"

#include <memory>
#include <string>
#include <vector>

class TForm;

namespace forms::detail {

struct ApplicationState {
    // The toolkit on the desktop, and the desktop's scheme with it.
    std::unique_ptr<desktop::Session> desktop;

    std::string title;
    TForm* mainForm = nullptr;
    std::vector<TForm*> forms;
    bool terminated = false;
    bool reporting = false;
    bool reportQueued = false;
};

} // namespace forms::detail
