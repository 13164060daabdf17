#include "desktop/SessionBus.h"

#include <dbus/dbus.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desktop {

namespace {

// What the child writes to the pipe: one of these, then libdbus's error
// text where there is one.
constexpr char kLoggedIn = 'A';
constexpr char kNotConnected = 'N';
constexpr char kNotLetIn = 'R';
constexpr char kHelloFailed = 'F';

// The report is a letter and one error text of libdbus's; more than this is
// no report of ours.
constexpr std::size_t kReportLimit = 4096;

// The transports with which libdbus does what the address says rather than
// connect: run a program (autolaunch: starts dbus-launch, unixexec: runs a
// command) or take a socket that another process is to hand over.
bool StartsSomething(const std::string& transport)
{
    return transport == "autolaunch" || transport == "unixexec" || transport == "systemd" || transport == "launchd";
}

// Logs in on the bus at `address` as the toolkit's connection will, says
// how far it came on `fd`, and ends without running anything of the
// parent's: neither its exit handlers nor a flush of the stdio buffers it
// copied, which the parent writes itself.
[[noreturn]] void LogInAndReport(const std::string& address, int fd)
{
    DBusError error;
    dbus_error_init(&error);
    char outcome = kNotConnected;
    if (DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error)) {
        if (dbus_bus_register(connection, &error))
            outcome = kLoggedIn;
        else
            outcome = dbus_connection_get_is_authenticated(connection) ? kHelloFailed : kNotLetIn;
    }
    std::string report(1, outcome);
    if (dbus_error_is_set(&error) && error.message)
        report += std::string(error.message).substr(0, kReportLimit - 1);
    std::size_t sent = 0;
    while (sent < report.size()) {
        const ssize_t n = ::write(fd, report.data() + sent, report.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

void Reap(pid_t child)
{
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
}

// libdbus's texts run on over several sentences; the first says what
// happened, and the line it goes into must stay short.
std::string FirstSentence(const std::string& text)
{
    constexpr std::size_t kLimit = 80;
    std::string first = text.substr(0, text.find(". "));
    if (!first.empty() && first.back() == '.')
        first.pop_back();
    if (first.size() > kLimit)
        first = first.substr(0, kLimit - 3) + "...";
    return first;
}

} // namespace

BusPlan PlanBusAddress(const std::string& address)
{
    BusPlan plan;
    std::istringstream entries(address);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        if (entry.empty())
            continue;
        if (StartsSomething(entry.substr(0, entry.find(':')))) {
            plan.untriedRest = true;
            break;
        }
        plan.tryable += (plan.tryable.empty() ? "" : ";") + entry;
    }
    return plan;
}

std::string RuntimeBusAddress(const std::string& socketPath)
{
    char* escaped = dbus_address_escape_value(socketPath.c_str());
    if (!escaped)
        return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

SessionBusQuestion::SessionBusQuestion()
{
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string address;
    if (given && *given) {
        const BusPlan plan = PlanBusAddress(given);
        untriedRest_ = plan.untriedRest;
        address = plan.tryable;
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const std::string socketPath = runtime && *runtime ? std::string(runtime) + "/bus" : std::string();
        struct stat socket = {};
        if (!socketPath.empty() && ::lstat(socketPath.c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode) &&
            socket.st_uid == ::getuid())
            address = RuntimeBusAddress(socketPath);
    }
    settled_.bus = untriedRest_ ? SessionBus::Untried : SessionBus::Missing;
    if (address.empty())
        return;

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        settled_ = {SessionBus::Untried, std::string("no pipe: ") + std::strerror(errno)};
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        LogInAndReport(address, ends[1]);
    }
    ::close(ends[1]);
    if (child < 0) {
        settled_ = {SessionBus::Untried, std::string("no child process: ") + std::strerror(errno)};
        ::close(ends[0]);
        return;
    }
    child_ = child;
    pipe_ = ends[0];
}

SessionBusQuestion::~SessionBusQuestion()
{
    if (pipe_ >= 0)
        ::close(pipe_);
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        Reap(child_);
    }
}

SessionBusAnswer SessionBusQuestion::Answer(Clock::time_point end)
{
    if (child_ < 0)
        return settled_;
    std::string report;
    bool ended = false;
    while (!ended && report.size() <= kReportLimit) {
        pollfd wait{pipe_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, Remaining(end));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ended = true;
        else
            report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_);
    pipe_ = -1;
    // The child has closed its end only by ending; one that has not is
    // still in the login, and is killed there. Either way it is collected
    // now, so that no process of the program's outlives the question.
    if (!ended)
        ::kill(child_, SIGKILL);
    Reap(child_);
    child_ = -1;
    if (!ended)
        return {SessionBus::Silent, {}};

    const char outcome = report.empty() ? '\0' : report[0];
    const std::string text = report.empty() ? std::string() : report.substr(1);
    switch (outcome) {
    case kLoggedIn:
        return {SessionBus::Answers, {}};
    case kNotConnected:
        // Where no entry before it connects, libdbus goes on to the one that
        // starts something.
        return {untriedRest_ ? SessionBus::Untried : SessionBus::Missing, {}};
    case kNotLetIn:
        return {SessionBus::Refused, "it accepted no way of authenticating"};
    case kHelloFailed:
        return {SessionBus::Refused, FirstSentence(text)};
    default:
        return {SessionBus::Refused, "the question to it ended without an answer"};
    }
}

SessionBusAnswer AskSessionBus(std::chrono::milliseconds deadline)
{
    const Clock::time_point end = Clock::now() + deadline;
    SessionBusQuestion question;
    return question.Answer(end);
}

} // namespace desktop
