#include "desktop/SessionBus.h"

#include <dbus/dbus.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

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
    // Where the service's owner says a screen reader is on and hands out an
    // address: when the login there began, and how it ended.
    bool handedAsked = false;
    Clock::time_point handedLogin;
    LoginEnd handedEnd = LoginEnd::NotConnected;
    std::string handedText;
    bool handedUntriedRest = false;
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

// A login at the address that the service hands out is taken for unanswered
// only where it has waited this long. The desktop's launcher, just started
// beside a load of 12 to 15 on 8 cores, handed out its bus's address within
// 76 ms of the question, and a client logged in there within 8 ms (others
// have seen up to 749 ms and 106 ms); one slow but honest at 1 s an answer
// takes 3 s for its three answers, and is kept: where the login began too
// late in the deadline to have waited this long, the bus is left to the
// toolkit.
constexpr auto kHandedLoginJudged = std::chrono::milliseconds(3500);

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

// What the service's owner says of one property of its status.
enum class Status { Silent, Off, On };

// Asks the service's owner for one boolean of its status, without starting
// it; anything but a true boolean is taken for off, as the bridge takes it.
Status AskStatus(DBusConnection* connection, const char* property)
{
    DBusMessage* get =
        dbus_message_new_method_call(kAccessibilityService, "/org/a11y/bus", DBUS_INTERFACE_PROPERTIES, "Get");
    const char* interface = "org.a11y.Status";
    if (get && !dbus_message_append_args(get, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                         DBUS_TYPE_INVALID)) {
        dbus_message_unref(get);
        get = nullptr;
    }
    if (!get)
        return Status::Off;
    dbus_message_set_auto_start(get, false);
    DBusMessage* reply = nullptr;
    if (!Answered(connection, get, &reply))
        return Status::Silent;
    dbus_bool_t on = false;
    DBusMessageIter value;
    DBusMessageIter inner;
    if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_iter_init(reply, &value) && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&value, &inner);
        if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_BOOLEAN)
            dbus_message_iter_get_basic(&inner, &on);
    }
    if (reply)
        dbus_message_unref(reply);
    return on ? Status::On : Status::Off;
}

// What the service said: whether it answered, and the address it handed
// out where a screen reader is on.
struct ServiceAnswer {
    AccessibilityService service = AccessibilityService::NotAsked;
    std::string handed;
};

// Asks the service's owner for the accessibility bus's address, as the
// bridge does once it has seen a screen reader on; empty where the answer
// is no address (the bridge then gives up, at once).
ServiceAnswer AskAddress(DBusConnection* connection)
{
    DBusMessage* get = dbus_message_new_method_call(kAccessibilityService, "/org/a11y/bus", kAccessibilityService,
                                                    "GetAddress");
    if (!get)
        return {AccessibilityService::Answers, {}};
    dbus_message_set_auto_start(get, false);
    DBusMessage* reply = nullptr;
    if (!Answered(connection, get, &reply))
        return {AccessibilityService::Silent, {}};
    const char* address = nullptr;
    ServiceAnswer answer{AccessibilityService::Answers, {}};
    if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) && address)
        answer.handed = std::string(address).substr(0, kReportLimit);
    if (reply)
        dbus_message_unref(reply);
    return answer;
}

// Asks the session bus, as the toolkit's bridge does, whether the
// accessibility service has an owner, and where it does, asks the owner for
// its status, without starting it: the bridge asks only a running one.
// Where a screen reader is on (or the user has told the toolkit to act as
// if one were), the bridge asks for the address too, and so is it asked
// here.
ServiceAnswer AskAccessibilityService(DBusConnection* connection)
{
    DBusMessage* has = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                    "NameHasOwner");
    if (has && !dbus_message_append_args(has, DBUS_TYPE_STRING, &kAccessibilityService, DBUS_TYPE_INVALID)) {
        dbus_message_unref(has);
        has = nullptr;
    }
    if (!has)
        return {};
    DBusMessage* reply = nullptr;
    if (!Answered(connection, has, &reply))
        return {AccessibilityService::Silent, {}};
    dbus_bool_t owned = false;
    const bool read = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    if (reply)
        dbus_message_unref(reply);
    if (!read)
        return {};
    if (!owned)
        return {AccessibilityService::Absent, {}};

    // The bridge's own order (Qt 6.4 to 6.8): the variable that keeps it on,
    // then ScreenReaderEnabled, then IsEnabled, each asked only where what
    // came before did not already say on.
    bool on = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr;
    for (const char* property : {"ScreenReaderEnabled", "IsEnabled"}) {
        if (on)
            break;
        const Status status = AskStatus(connection, property);
        if (status == Status::Silent)
            return {AccessibilityService::Silent, {}};
        on = status == Status::On;
    }
    if (!on)
        return {AccessibilityService::Answers, {}};
    return AskAddress(connection);
}

// Logs in on the bus at `address` as the toolkit's connection will:
// connect, authenticate, and say Hello. The Hello is the one that
// dbus_bus_register sends, sent here without it, since it keeps a lock of
// the whole library's while it waits for the answer, and a bus that never
// gives one would keep the toolkit's own connection from ever logging in.
// The connection, where one was opened, is the caller's to close.
DBusConnection* OpenAndLogIn(const std::string& address, DBusError& error, LoginEnd& end)
{
    end = LoginEnd::NotConnected;
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection)
        return nullptr;
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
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
    return connection;
}

void Close(DBusConnection* connection)
{
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

// The same login at the address that the accessibility service handed out,
// its entries tried as the bridge's libdbus tries them.
void LogInWhereHanded(const std::string& handed, SessionBusQuestion::Report& report)
{
    const BusPlan plan = PlanBusAddress(handed);
    {
        const std::lock_guard<std::mutex> hold(report.lock);
        report.handedUntriedRest = plan.untriedRest;
        if (plan.tryable.empty())
            return;
        report.handedAsked = true;
        report.handedLogin = Clock::now();
    }
    DBusError error;
    dbus_error_init(&error);
    LoginEnd end = LoginEnd::NotConnected;
    if (DBusConnection* connection = OpenAndLogIn(plan.tryable, error, end))
        Close(connection);
    const std::lock_guard<std::mutex> hold(report.lock);
    report.handedEnd = end;
    if (dbus_error_is_set(&error) && error.message)
        report.handedText = std::string(error.message).substr(0, kReportLimit);
    dbus_error_free(&error);
}

void LogIn(const std::string& address, bool askService, SessionBusQuestion::Report& report)
{
    DBusError error;
    dbus_error_init(&error);
    LoginEnd end = LoginEnd::NotConnected;
    ServiceAnswer service;
    if (DBusConnection* connection = OpenAndLogIn(address, error, end)) {
        if (end == LoginEnd::LoggedIn && askService) {
            {
                const std::lock_guard<std::mutex> hold(report.lock);
                report.loggedIn = true;
                report.serviceAsked = Clock::now();
            }
            service = AskAccessibilityService(connection);
        }
        Close(connection);
    }
    if (!service.handed.empty()) {
        {
            const std::lock_guard<std::mutex> hold(report.lock);
            report.service = service.service;
        }
        LogInWhereHanded(service.handed, report);
    }
    const std::lock_guard<std::mutex> hold(report.lock);
    report.ended = true;
    report.end = end;
    report.service = service.service;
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

// What a login that ended says of its bus. Where no entry before it
// connects, libdbus goes on to the one that starts something.
std::pair<SessionBus, std::string> Judged(LoginEnd end, const std::string& text, bool untriedRest)
{
    switch (end) {
    case LoginEnd::LoggedIn:
        return {SessionBus::Answers, {}};
    case LoginEnd::NotConnected:
        return {untriedRest ? SessionBus::Untried : SessionBus::Missing, {}};
    case LoginEnd::NotLetIn:
        return {SessionBus::Refused, "it accepted no way of authenticating"};
    case LoginEnd::HelloFailed:
        return {SessionBus::Refused, FirstSentence(text)};
    }
    return {SessionBus::Refused, "the question to it ended without an answer"};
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
        if (report->handedAsked) {
            // The service answered, and the login at the address it handed
            // out is still waiting.
            SessionBusAnswer answer{SessionBus::Answers, {}, report->service};
            if (end - report->handedLogin >= kHandedLoginJudged)
                answer.handedBus = SessionBus::Silent;
            return answer;
        }
        // Logged in, but still waiting on the accessibility service.
        const bool judged = end - report->serviceAsked >= kServiceJudged;
        return {SessionBus::Answers, {}, judged ? AccessibilityService::Silent : AccessibilityService::NotAsked};
    }

    auto [bus, detail] = Judged(report->end, report->text, untriedRest_);
    SessionBusAnswer answer{bus, std::move(detail), report->service};
    if (report->handedAsked)
        std::tie(answer.handedBus, answer.handedDetail) =
            Judged(report->handedEnd, report->handedText, report->handedUntriedRest);
    return answer;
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
