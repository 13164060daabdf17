#include "forms/EntryPoint.h"

#include "forms/TApplication.h"
#include "forms/detail/ApplicationState.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct HeldMessage {
    QtMsgType type;
    QString text;
    std::string file, function, category;
};

std::vector<HeldMessage>* heldMessages = nullptr;

// While the toolkit starts, its messages are held back. If it cannot open a
// display it ends with a fatal message, which would abort with a core dump;
// one plain line and exit code 1 say it better. Otherwise the held messages
// are passed on as usual.
void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: cannot open a display to show the window on\n",
                     forms::detail::ExecutableTitle().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages->push_back({type, text, context.file ? context.file : "", context.function ? context.function : "",
                             context.category ? context.category : ""});
}

} // namespace

int StartProgram(TEntryRoutine entry)
{
    std::vector<HeldMessage> held;
    heldMessages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(HoldStartupMessage);
    Application = new TApplication;
    qInstallMessageHandler(previous);
    heldMessages = nullptr;
    for (HeldMessage& message : held) {
        const QMessageLogContext context(message.file.c_str(), 0, message.function.c_str(), message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }

    char noArguments[] = "";
    const int result = entry(nullptr, nullptr, noArguments, SW_SHOWNORMAL);

    delete Application;
    Application = nullptr;
    return result;
}
