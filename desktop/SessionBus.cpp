#include "desktop/SessionBus.h"

#include <dbus/dbus.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

// How far the login came.
enum class LoginEnd { NotConnected, NotLetIn, HelloFailed, LoggedIn };

// Only the first sentence of libdbus's error text is ever shown; more than
// this is no report of ours.
constexpr std::size_t kReportLimit = 4096;

// The transports with which libdbus does what the address says rather than
// connect: run a program (autolaunch: starts dbus-launch, unixexec: runs a
// command) or take a socket that another process is to hand over.
bool StartsSomething(const std::string& transport)
{
    return transport == "autolaunch" || transport == "unixexec" || transport == "systemd" || transport == "launchd";
}

} // namespace

struct SessionBusQuestion::Report {
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;
    LoginEnd end = LoginEnd::NotConnected;
    std::string text;
    // Where the accessibility service is asked after the login: when the
    // login was done and the service asked, and what it said.
    bool loggedIn = false;
    Clock::time_point serviceAsked;
    AccessibilityService service = AccessibilityService::NotAsked;
};

namespace {

// The name of the service that hands out the accessibility bus's address.
constexpr const char* kAccessibilityService = "org.a11y.Bus";

// A question to the accessibility service is taken for unanswered only where
// it has waited this long: after the login of a bus slow at every answer
// (3 s at 1 s an answer) the rest of the deadline is too short to judge a
// service behind that bus, which is then left to the toolkit. A healthy
// service answers within milliseconds.
constexpr auto kServiceJudged = std::chrono::seconds(2);

// Sends `message` (taken over) and waits for its answer on the thread;
// whether any answer came, an error among them.
bool Answered(DBusConnection* connection, DBusMessage* message, DBusMessage** reply)
{
    *reply = nullptr;
    DBusError error;
    dbus_error_init(&error);
    *reply = dbus_connection_send_with_reply_and_block(connection, message, DBUS_TIMEOUT_USE_DEFAULT, &error);
    dbus_message_unref(message);
    const bool answered = *reply || !dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY);
    dbus_error_free(&error);
    return answered;
}

// Asks the session bus, as the toolkit's bridge does, whether the
// accessibility service has an owner, and where it does, asks the owner for
// its status, without starting it: the bridge asks only a running one.
AccessibilityService AskAccessibilityService(DBusConnection* connection)
{
    DBusMessage* has = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                    "NameHasOwner");
    if (has && !dbus_message_append_args(has, DBUS_TYPE_STRING, &kAccessibilityService, DBUS_TYPE_INVALID)) {
        dbus_message_unref(has);
        has = nullptr;
    }
    if (!has)
        return AccessibilityService::NotAsked;
    DBusMessage* reply = nullptr;
    if (!Answered(connection, has, &reply))
        return AccessibilityService::Silent;
    dbus_bool_t owned = false;
    const bool read = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    if (reply)
        dbus_message_unref(reply);
    if (!read)
        return AccessibilityService::NotAsked;
    if (!owned)
        return AccessibilityService::Absent;

    DBusMessage* get =
        dbus_message_new_method_call(kAccessibilityService, "/org/a11y/bus", DBUS_INTERFACE_PROPERTIES, "Get");
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    if (get && !dbus_message_append_args(get, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                         DBUS_TYPE_INVALID)) {
        dbus_message_unref(get);
        get = nullptr;
    }
    if (!get)
        return AccessibilityService::NotAsked;
    dbus_message_set_auto_start(get, false);
    const bool answered = Answered(connection, get, &reply);
    if (reply)
        dbus_message_unref(reply);
    return answered ? AccessibilityService::Answers : AccessibilityService::Silent;
}

// Logs in on the bus at `address` as the toolkit's connection will:
// connect, authenticate, and say Hello. The Hello is the one that
// dbus_bus_register sends, sent here without it, since it keeps a lock of
// the whole library's while it waits for the answer, and a bus that never
// gives one would keep the toolkit's own connection from ever logging in.
void LogIn(const std::string& address, bool askService, SessionBusQuestion::Report& report)
{
    DBusError error;
    dbus_error_init(&error);
    LoginEnd end = LoginEnd::NotConnected;
    AccessibilityService service = AccessibilityService::NotAsked;
    if (DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error)) {
        DBusMessage* hello =
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
        DBusMessage* reply =
            hello ? dbus_connection_send_with_reply_and_block(connection, hello, DBUS_TIMEOUT_USE_DEFAULT, &error)
                  : nullptr;
        const char* name = nullptr;
        if (reply && !dbus_set_error_from_message(&error, reply) &&
            dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
            end = LoginEnd::LoggedIn;
        else
            end = dbus_connection_get_is_authenticated(connection) ? LoginEnd::HelloFailed : LoginEnd::NotLetIn;
        if (reply)
            dbus_message_unref(reply);
        if (hello)
            dbus_message_unref(hello);
        if (end == LoginEnd::LoggedIn && askService) {
            {
                const std::lock_guard<std::mutex> hold(report.lock);
                report.loggedIn = true;
                report.serviceAsked = Clock::now();
            }
            service = AskAccessibilityService(connection);
        }
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    const std::lock_guard<std::mutex> hold(report.lock);
    report.ended = true;
    report.end = end;
    report.service = service;
    if (dbus_error_is_set(&error) && error.message)
        report.text = std::string(error.message).substr(0, kReportLimit);
    dbus_error_free(&error);
    report.done.notify_all();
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

SessionBusQuestion::SessionBusQuestion() : askService_(AccessibilityBusAddress().empty())
{
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given && *given) {
        Ask(given);
        return;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string socketPath = runtime && *runtime ? std::string(runtime) + "/bus" : std::string();
    struct stat socket = {};
    if (!socketPath.empty() && ::lstat(socketPath.c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode) &&
        socket.st_uid == ::getuid())
        Ask(RuntimeBusAddress(socketPath));
    else
        Ask({});
}

SessionBusQuestion::SessionBusQuestion(const std::string& address)
{
    Ask(address);
}

void SessionBusQuestion::Ask(const std::string& given)
{
    const BusPlan plan = PlanBusAddress(given);
    untriedRest_ = plan.untriedRest;
    const std::string address = plan.tryable;
    settled_.bus = untriedRest_ ? SessionBus::Untried : SessionBus::Missing;
    if (address.empty())
        return;

    report_ = std::make_shared<Report>();
    try {
        std::thread([address, askService = askService_, report = report_] {
            LogIn(address, askService, *report);
        }).detach();
    } catch (const std::system_error& error) {
        settled_ = {SessionBus::Untried, std::string("no thread: ") + error.what()};
        report_.reset();
    }
}

SessionBusAnswer SessionBusQuestion::Answer(Clock::time_point end)
{
    if (!report_)
        return settled_;
    const std::shared_ptr<Report> report = std::move(report_);
    std::unique_lock<std::mutex> hold(report->lock);
    // A login that has not ended by then is left on its thread, which ends
    // with it, whenever that is.
    if (!report->done.wait_until(hold, end, [&] { return report->ended; })) {
        if (!report->loggedIn)
            return {SessionBus::Silent, {}};
        // Logged in, but still waiting on the accessibility service.
        const bool judged = end - report->serviceAsked >= kServiceJudged;
        return {SessionBus::Answers, {}, judged ? AccessibilityService::Silent : AccessibilityService::NotAsked};
    }

    switch (report->end) {
    case LoginEnd::LoggedIn:
        return {SessionBus::Answers, {}, report->service};
    case LoginEnd::NotConnected:
        // Where no entry before it connects, libdbus goes on to the one that
        // starts something.
        return {untriedRest_ ? SessionBus::Untried : SessionBus::Missing, {}};
    case LoginEnd::NotLetIn:
        return {SessionBus::Refused, "it accepted no way of authenticating"};
    case LoginEnd::HelloFailed:
        return {SessionBus::Refused, FirstSentence(report->text)};
    }
    return {SessionBus::Refused, "the question to it ended without an answer"};
}

SessionBusAnswer AskSessionBus(std::chrono::milliseconds deadline)
{
    const Clock::time_point end = Clock::now() + deadline;
    SessionBusQuestion question;
    return question.Answer(end);
}

std::string AccessibilityBusAddress()
{
    const char* given = std::getenv("AT_SPI_BUS_ADDRESS");
    return given ? given : "";
}

SessionBusAnswer AskAccessibilityBus(std::chrono::milliseconds deadline)
{
    const Clock::time_point end = Clock::now() + deadline;
    SessionBusQuestion question(AccessibilityBusAddress());
    return question.Answer(end);
}

} // namespace desktop
