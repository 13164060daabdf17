// The session bus check on its own: a real dbus-daemon answers, also when
// each of its answers comes late and when it lets the program in only by a
// cookie; a server that stops answering at any step of the login is taken
// for a silent bus within the deadline, and one that ends the login at once
// for a bus that refuses it; the address's entries are tried in turn as
// libdbus tries them; what cannot be tried is left to libdbus; no process
// of the question outlives it; a login left hanging on a silent bus
// keeps no other login of the program's waiting; and the accessibility bus
// is asked where AT_SPI_BUS_ADDRESS names it, and nowhere else.

#include "desktop/SessionBus.h"
#include "tests/support/Descriptors.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using desktop::AccessibilityService;
using desktop::AskAccessibilityBus;
using desktop::AskSessionBus;
using desktop::kQuestionsDeadline;
using desktop::PlanBusAddress;
using desktop::SessionBus;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path kHostileServers = std::filesystem::path(__FILE__).parent_path() / "hostile_servers.py";

// How long a silent server is given in the tables: the deadline's value
// matters only where a bus answers, and these servers never do.
constexpr std::chrono::milliseconds kSilentDeadline = 1000ms;
// What the question may take past its deadline on a loaded machine.
constexpr std::chrono::milliseconds kMargin = 1000ms;

// A folder whose name D-Bus addresses must escape, as a user's may.
std::filesystem::path Folder()
{
    char name[] = "/tmp/session bus,test;XXXXXX";
    return ::mkdtemp(name);
}

// A path as a D-Bus address value, every byte outside the few that may
// stand as they are written as %XX.
std::string Escaped(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_/.\\*", c))
            out += c;
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

// The first line a child writes to `fd`, within `limit`.
std::string FirstLine(int fd, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0ms || ::poll(&wait, 1, static_cast<int>(left.count())) != 1)
            return {};
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

// A process of the test's own that prints the address it serves at on its
// first line: a hostile server, the delaying proxy or a dbus-daemon.
class Process {
public:
    explicit Process(const std::vector<std::string>& command)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ends[1], 1);
            std::vector<char*> argv;
            for (const std::string& word : command)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        // A loaded machine starts Python in well under a few seconds.
        address_ = FirstLine(ends[0], 30s);
        ::close(ends[0]);
        if (address_.empty())
            ADD_FAILURE() << command[0] << " " << (command.size() > 1 ? command[1] : "") << " did not start";
    }
    ~Process()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

std::unique_ptr<Process> Hostile(const std::string& mode, const std::string& where)
{
    return std::make_unique<Process>(std::vector<std::string>{"python3", kHostileServers, mode, where});
}

std::unique_ptr<Process> Proxy(double delay, const std::filesystem::path& path, const std::filesystem::path& upstream)
{
    return std::make_unique<Process>(
        std::vector<std::string>{"python3", kHostileServers, "proxy", std::to_string(delay), path, upstream});
}

// A real session bus listening at `address`, as the desktop starts one,
// with its configuration in `folder`. It starts no service: the machine's
// own service files are not read, so nothing of the machine's is started
// by a question to it, nor outlives the test.
std::unique_ptr<Process> Daemon(const std::string& address, const std::filesystem::path& folder,
                                const std::string& alsoAt = {})
{
    const auto config = folder / "daemon.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>\n"
                             "<listen>"
                          << address << "</listen>\n"
                          << (alsoAt.empty() ? "" : "<listen>" + alsoAt + "</listen>\n")
                          << "<auth>EXTERNAL</auth>\n"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n"
                             "</busconfig>\n";
    return std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"});
}

// A real bus on a TCP port that lets a client in only with a cookie from
// the keyring in its home folder, as a bus reached over the network does.
std::unique_ptr<Process> CookieDaemon(const std::filesystem::path& folder)
{
    const auto config = folder / "cookie.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>\n"
                             "<listen>tcp:host=127.0.0.1,port=0</listen>\n"
                             "<auth>DBUS_COOKIE_SHA1</auth>\n"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n"
                             "</busconfig>\n";
    return std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"});
}

// The environment as libdbus sees it, for one case.
class Environment {
public:
    Environment(const std::string& address, const std::filesystem::path& runtime)
    {
        if (address.empty())
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~Environment()
    {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("XDG_RUNTIME_DIR");
    }
};

// The processes whose parent is this test, zombies included.
std::set<pid_t> Children()
{
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
            found.insert(std::stoi(entry.path().filename()));
    }
    return found;
}

struct Asked {
    SessionBus bus;
    std::string detail;
    std::chrono::milliseconds took;
};

// Asks, and checks that the question left no process behind: only the
// servers the case started are still the test's children. A question that
// ends leaves no descriptor open either; one left to a silent server keeps
// its socket until the program ends. The thread may still be asking the
// accessibility service of a slow bus when the answer is taken, so its
// socket is given a few of that bus's answers to go.
Asked Ask(std::chrono::milliseconds deadline, const std::set<pid_t>& servers, const std::string& name)
{
    const std::set<int> open = OpenDescriptors();
    const auto start = std::chrono::steady_clock::now();
    const auto answer = AskSessionBus(deadline);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(Children(), servers) << name << ": a process outlived the question";
    if (answer.bus != SessionBus::Silent && answer.accessibilityService != AccessibilityService::Silent) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (OpenDescriptors() != open && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(OpenDescriptors(), open) << name << ": the question left a descriptor open";
    }
    return {answer.bus, answer.detail, took};
}

std::set<pid_t> Pids(std::initializer_list<const Process*> processes)
{
    std::set<pid_t> pids;
    for (const Process* process : processes)
        pids.insert(process->pid());
    return pids;
}

// A client of the bus at `address` that owns the accessibility service's
// name, and answers every question to it at once, or never reads one. Where
// it is told a status property that is on, it says so of that one (and off
// of every other), and hands out `handed` as the accessibility bus's
// address; else its answers are empty.
class ServiceOwner {
public:
    ServiceOwner(const std::string& address, bool answers, const char* on = nullptr, std::string handed = {})
        : on_(on)
        , handed_(std::move(handed))
    {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (!connection_ || !dbus_bus_register(connection_, &error) ||
            dbus_bus_request_name(connection_, "org.a11y.Bus", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            ADD_FAILURE() << "the service's name was not taken: " << (error.message ? error.message : "");
        dbus_error_free(&error);
        if (answers && connection_)
            answering_ = std::thread([this] { Answer(); });
    }
    ~ServiceOwner()
    {
        stop_ = true;
        if (answering_.joinable())
            answering_.join();
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    ServiceOwner(const ServiceOwner&) = delete;
    ServiceOwner& operator=(const ServiceOwner&) = delete;

private:
    void Answer()
    {
        while (!stop_ && dbus_connection_read_write(connection_, 50)) {
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    DBusMessage* reply = dbus_message_new_method_return(message);
                    if (on_)
                        Fill(message, reply);
                    dbus_connection_send(connection_, reply, nullptr);
                    dbus_message_unref(reply);
                }
                dbus_message_unref(message);
            }
        }
    }

    void Fill(DBusMessage* question, DBusMessage* reply) const
    {
        if (dbus_message_is_method_call(question, "org.a11y.Bus", "GetAddress")) {
            const char* address = handed_.c_str();
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID);
            return;
        }
        const char* interface = nullptr;
        const char* property = nullptr;
        if (!dbus_message_is_method_call(question, DBUS_INTERFACE_PROPERTIES, "Get") ||
            !dbus_message_get_args(question, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                   DBUS_TYPE_INVALID))
            return;
        const dbus_bool_t value = std::strcmp(property, on_) == 0;
        DBusMessageIter out;
        DBusMessageIter variant;
        dbus_message_iter_init_append(reply, &out);
        dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
        dbus_message_iter_close_container(&out, &variant);
    }

    const char* on_;
    std::string handed_;
    DBusConnection* connection_ = nullptr;
    std::atomic<bool> stop_ = false;
    std::thread answering_;
};

} // namespace

TEST(SessionBusCheck, ARealBusAnswersAtTheAddressAndInTheRuntimeFolder)
{
    const auto folder = Folder();
    const auto bus = folder / "bus";
    const std::string abstract = "unix:abstract=" + Escaped(folder.string());
    const auto daemon = Daemon("unix:path=" + Escaped(bus), folder, abstract);
    struct Case {
        const char* name;
        std::string address;
    };
    const Case cases[] = {
        {"at its address", "unix:path=" + Escaped(bus)},
        {"at $XDG_RUNTIME_DIR/bus, in a folder whose name needs escaping", ""},
        // libdbus goes on to the next entry when one cannot be connected to.
        {"as the second entry", "unix:path=" + Escaped(folder / "gone") + ";unix:path=" + Escaped(bus)},
        {"before an entry that would start a bus", "unix:path=" + Escaped(bus) + ";autolaunch:"},
        {"at an abstract socket", abstract},
    };
    for (const Case& c : cases) {
        Environment environment(c.address, folder);
        EXPECT_EQ(Ask(kQuestionsDeadline, Pids({daemon.get()}), c.name).bus, SessionBus::Answers) << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, ABusThatAnswersLateIsKept)
{
    const auto folder = Folder();
    const auto daemon = Daemon("unix:path=" + Escaped(folder / "bus"), folder);
    struct Case {
        const char* name;
        double delay;
    };
    const Case cases[] = {
        {"0.2 s an answer", 0.2},
        {"0.5 s an answer", 0.5},
        {"1 s an answer", 1.0},
    };
    for (const Case& c : cases) {
        const auto proxy = Proxy(c.delay, folder / "slow-bus", folder / "bus");
        Environment environment(proxy->address(), folder);
        EXPECT_EQ(Ask(kQuestionsDeadline, Pids({daemon.get(), proxy.get()}), c.name).bus, SessionBus::Answers)
            << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, ABusThatLetsInOnlyWithACookieAnswers)
{
    // The keyring is made in a home of the test's own.
    const auto folder = Folder();
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    ::setenv("HOME", folder.c_str(), 1);
    {
        const auto daemon = CookieDaemon(folder);
        Environment environment(daemon->address(), folder);
        const Asked asked = Ask(kQuestionsDeadline, Pids({daemon.get()}), "cookie");
        EXPECT_EQ(asked.bus, SessionBus::Answers) << "refused: " << asked.detail;
    }
    ::setenv("HOME", oldHome.c_str(), 1);
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, AServerThatStopsAnsweringAtAnyStepIsSilentWithinTheDeadline)
{
    const auto folder = Folder();
    struct Case {
        const char* name;
        const char* mode;
        // Where it listens: a socket in the folder, or a TCP port.
        bool tcp;
        bool nonce;
        // The port named by the host's name rather than its number.
        bool byName = false;
        // A real bus as the address's next entry, which libdbus does not
        // go on to once the first entry has connected.
        bool liveBusAfter = false;
    };
    const Case cases[] = {
        {"never accepts the connect", "full", false, false},
        {"says nothing at all", "silent", false, false},
        {"says OK and then nothing", "ok-then-silent", false, false},
        {"never answers Hello", "no-hello", false, false},
        {"a silent TCP port", "silent", true, false},
        {"nonce-tcp to a silent port", "silent", true, true},
        {"sends junk", "junk", false, false},
        {"sends a line that is no answer", "erring", false, false},
        {"sends the start of a line without end, then nothing", "unending-line", false, false},
        {"a silent TCP port named by the host's name", "silent", true, false, true},
        {"silent, before a real bus", "silent", false, false, false, true},
    };
    const auto daemon = Daemon("unix:path=" + Escaped(folder / "real-bus"), folder);
    for (const Case& c : cases) {
        const auto server = Hostile(c.mode, c.tcp ? "tcp" : (folder / "bus").string());
        std::string address = server->address();
        if (c.byName)
            address.replace(address.find("127.0.0.1"), 9, "localhost");
        if (c.liveBusAfter)
            address += ";" + daemon->address();
        if (c.nonce) {
            const auto nonce = folder / "nonce";
            std::ofstream(nonce) << "0123456789abcdef";
            address = "nonce-" + address + ",noncefile=" + Escaped(nonce);
        }
        Environment environment(address, folder);
        const Asked asked = Ask(kSilentDeadline, Pids({server.get(), daemon.get()}), c.name);
        EXPECT_EQ(asked.bus, SessionBus::Silent) << c.name;
        EXPECT_LT(asked.took, kSilentDeadline + kMargin) << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, ALoginLeftHangingKeepsNoOtherLoginWaiting)
{
    // The question gives up on a bus that never answers Hello, and its login
    // goes on hanging there; the toolkit's connection then logs in on a
    // real bus as it does, through dbus_bus_register, which must not wait
    // for the one that hangs.
    const auto folder = Folder();
    const auto hanging = Hostile("no-hello", (folder / "hanging").string());
    {
        Environment environment(hanging->address(), folder);
        ASSERT_EQ(Ask(kSilentDeadline, Pids({hanging.get()}), "no Hello").bus, SessionBus::Silent);
    }
    const auto daemon = Daemon("unix:path=" + Escaped(folder / "bus"), folder);
    // On a thread that the test can leave behind, so that a login that
    // waits for ever fails the test rather than hanging it.
    auto loggedIn = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = loggedIn->get_future();
    std::thread([address = daemon->address(), loggedIn] {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
        const bool registered = connection && dbus_bus_register(connection, &error);
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        dbus_error_free(&error);
        loggedIn->set_value(registered);
    }).detach();
    // A healthy bus logs a client in within milliseconds; the login that
    // hangs would hold this one for the library's own 25 s.
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << "the second login waited on the one that hangs";
    EXPECT_TRUE(answer.get());
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, AServerThatEndsTheLoginAtOnceRefusesItFast)
{
    const auto folder = Folder();
    struct Case {
        const char* name;
        const char* mode;
    };
    const Case cases[] = {
        {"rejects every way of authenticating", "rejecting"},
        {"closes at once", "closing"},
        // libdbus hangs up on a line longer than it takes.
        {"sends a line longer than a login takes", "overlong-line"},
    };
    for (const Case& c : cases) {
        const auto server = Hostile(c.mode, (folder / "bus").string());
        Environment environment(server->address(), folder);
        const Asked asked = Ask(kQuestionsDeadline, Pids({server.get()}), c.name);
        EXPECT_EQ(asked.bus, SessionBus::Refused) << c.name;
        EXPECT_FALSE(asked.detail.empty()) << c.name << ": the refusal says nothing";
        // Far less than the deadline: the server said so at once.
        EXPECT_LT(asked.took, kQuestionsDeadline / 2) << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, WhatCannotBeReachedOrTriedIsSaidSo)
{
    const auto folder = Folder();
    struct Case {
        const char* name;
        std::string address;
        SessionBus expected;
    };
    const Case cases[] = {
        {"no address and nothing in the runtime folder", "", SessionBus::Missing},
        {"an address that names no socket", "unix:path=" + Escaped(folder / "gone"), SessionBus::Missing},
        {"libdbus's own 'no bus'", "disabled:", SessionBus::Missing},
        {"a host given by name, nothing listening", "tcp:host=localhost,port=1", SessionBus::Missing},
        {"a host name that no lookup finds", "tcp:host=nowhere.invalid,port=1", SessionBus::Missing},
        {"autolaunch, which only libdbus can do", "autolaunch:", SessionBus::Untried},
        {"a command to run", "unixexec:path=/bin/true", SessionBus::Untried},
        {"no socket, then autolaunch", "unix:path=" + Escaped(folder / "gone") + ";autolaunch:", SessionBus::Untried},
    };
    for (const Case& c : cases) {
        Environment environment(c.address, folder);
        EXPECT_EQ(Ask(kQuestionsDeadline, {}, c.name).bus, c.expected) << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, AnAddressIsTriedUpToTheFirstEntryThatWouldStartSomething)
{
    struct Case {
        const char* name;
        std::string address, tryable;
        bool untriedRest;
    };
    const Case cases[] = {
        {"one entry", "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus", false},
        {"every kind that connects", "unix:path=/a;unix:abstract=/b;tcp:host=h,port=1;nonce-tcp:port=2",
         "unix:path=/a;unix:abstract=/b;tcp:host=h,port=1;nonce-tcp:port=2", false},
        {"autolaunch in the middle", "unix:path=/a;autolaunch:;unix:path=/b", "unix:path=/a", true},
        {"unixexec first", "unixexec:path=/bin/sh;unix:path=/b", "", true},
        {"systemd", "systemd:", "", true},
        {"launchd", "launchd:env=X", "", true},
        {"empty entries", ";unix:path=/a;;unix:path=/b;", "unix:path=/a;unix:path=/b", false},
        {"a path that names a kind", "unix:path=/autolaunch:", "unix:path=/autolaunch:", false},
    };
    for (const Case& c : cases) {
        const auto plan = PlanBusAddress(c.address);
        EXPECT_EQ(plan.tryable, c.tryable) << c.name;
        EXPECT_EQ(plan.untriedRest, c.untriedRest) << c.name;
    }
}

TEST(SessionBusCheck, TheAccessibilityBusIsAskedAtTheAddressTheEnvironmentNamesAlone)
{
    // The session bus is the toolkit's other way of finding the
    // accessibility bus, which it takes only where AT_SPI_BUS_ADDRESS names
    // none: the question goes to the bus that it names, and to no other.
    const auto folder = Folder();
    const auto daemon = Daemon("unix:path=" + Escaped(folder / "bus"), folder);
    const auto silentSession = Hostile("silent", (folder / "silent-session-bus").string());
    struct Case {
        const char* name;
        const char* mode;
        // AT_SPI_BUS_ADDRESS: the server's address, or none at all.
        bool named;
        // DBUS_SESSION_BUS_ADDRESS: the real bus, or the silent one.
        bool sessionAnswers;
        SessionBus expected;
    };
    const Case cases[] = {
        {"a real bus, beside a silent session bus", nullptr, true, false, SessionBus::Answers},
        {"none named, beside a real session bus", nullptr, false, true, SessionBus::Missing},
        {"says nothing at all", "silent", true, true, SessionBus::Silent},
        {"never answers Hello", "no-hello", true, true, SessionBus::Silent},
        {"rejects every way of authenticating", "rejecting", true, true, SessionBus::Refused},
    };
    for (const Case& c : cases) {
        const auto server = c.mode ? Hostile(c.mode, (folder / "a11y-bus").string()) : nullptr;
        std::set<pid_t> servers = Pids({daemon.get(), silentSession.get()});
        if (server)
            servers.insert(server->pid());
        Environment environment(c.sessionAnswers ? daemon->address() : silentSession->address(), folder);
        if (c.named)
            ::setenv("AT_SPI_BUS_ADDRESS", (server ? server->address() : daemon->address()).c_str(), 1);
        else
            ::unsetenv("AT_SPI_BUS_ADDRESS");
        const auto deadline = c.expected == SessionBus::Silent ? kSilentDeadline : kQuestionsDeadline;
        const auto start = std::chrono::steady_clock::now();
        const auto answer = AskAccessibilityBus(deadline);
        const auto took = std::chrono::steady_clock::now() - start;
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        EXPECT_EQ(answer.bus, c.expected) << c.name;
        EXPECT_LT(took, deadline + kMargin) << c.name;
        EXPECT_EQ(Children(), servers) << c.name << ": a process outlived the question";
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, TheAccessibilityServiceIsAskedAfterTheLoginAndASilentOneIsTold)
{
    // The toolkit's bridge asks a running accessibility service twice, each
    // time for libdbus's 25 s, before the window opens; the question after
    // the login asks it within the deadline, judging it only where it has
    // had 2 s, as a bus slow at every answer leaves less after its login.
    const auto folder = Folder();
    const auto daemon = Daemon("unix:path=" + Escaped(folder / "bus"), folder);
    const auto slow = Proxy(1.0, folder / "slow-bus", folder / "bus");
    struct Case {
        const char* name;
        // The service's owner: none, one that answers, or one that never does.
        enum { None, Answering, Silent } owner;
        bool slowBus;
        // AT_SPI_BUS_ADDRESS names the accessibility bus.
        bool busNamed;
        AccessibilityService expected;
    };
    const Case cases[] = {
        {"nobody owns the name", Case::None, false, false, AccessibilityService::Absent},
        {"its owner answers", Case::Answering, false, false, AccessibilityService::Answers},
        {"its owner never answers", Case::Silent, false, false, AccessibilityService::Silent},
        {"its owner never answers, behind a bus slow at every answer", Case::Silent, true, false,
         AccessibilityService::NotAsked},
        {"its owner never answers, and AT_SPI_BUS_ADDRESS names the bus", Case::Silent, false, true,
         AccessibilityService::NotAsked},
    };
    for (const Case& c : cases) {
        const auto owner = c.owner == Case::None
            ? nullptr
            : std::make_unique<ServiceOwner>(daemon->address(), c.owner == Case::Answering);
        Environment environment(c.slowBus ? slow->address() : daemon->address(), folder);
        if (c.busNamed)
            ::setenv("AT_SPI_BUS_ADDRESS", daemon->address().c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        const auto answer = AskSessionBus(kQuestionsDeadline);
        const auto took = std::chrono::steady_clock::now() - start;
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        EXPECT_EQ(answer.bus, SessionBus::Answers) << c.name;
        EXPECT_EQ(answer.accessibilityService, c.expected) << c.name;
        EXPECT_LT(took, kQuestionsDeadline + kMargin) << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, WhereAScreenReaderIsOnTheBusTheServiceHandsOutIsLoggedInOn)
{
    // Where the service's owner says a screen reader is on, the toolkit's
    // bridge asks it for the accessibility bus's address and logs in there
    // while the shown window waits, for libdbus's 25 s on a silent bus; the
    // question after the status logs in there first, within the deadline,
    // and keeps a bus that is only slow.
    const auto folder = Folder();
    std::filesystem::create_directory(folder / "a11y");
    const auto daemon = Daemon("unix:path=" + Escaped(folder / "bus"), folder);
    const auto a11y = Daemon("unix:path=" + Escaped(folder / "a11y" / "bus"), folder / "a11y");
    const auto silent = Hostile("silent", (folder / "silent").string());
    const auto rejecting = Hostile("rejecting", (folder / "rejecting").string());
    const auto slow = Proxy(1.0, folder / "slow-a11y", folder / "a11y" / "bus");
    struct Case {
        const char* name;
        // The status property the owner says is on, if any.
        const char* on;
        std::string handed;
        SessionBus expected;
    };
    const Case cases[] = {
        {"a screen reader on, a silent bus handed out", "ScreenReaderEnabled", silent->address(), SessionBus::Silent},
        {"accessibility on, a silent bus handed out", "IsEnabled", silent->address(), SessionBus::Silent},
        {"a screen reader on, a bus that lets no one in", "ScreenReaderEnabled", rejecting->address(),
         SessionBus::Refused},
        {"a screen reader on, a real bus", "ScreenReaderEnabled", a11y->address(), SessionBus::Answers},
        {"a screen reader on, a bus slow at every answer", "ScreenReaderEnabled", slow->address(), SessionBus::Answers},
        {"a screen reader on, nothing at the address", "ScreenReaderEnabled", "unix:path=" + Escaped(folder / "nobody"),
         SessionBus::Missing},
        {"no screen reader on, a silent bus handed out", "Neither", silent->address(), SessionBus::Missing},
    };
    for (const Case& c : cases) {
        const ServiceOwner owner(daemon->address(), true, c.on, c.handed);
        Environment environment(daemon->address(), folder);
        const auto start = std::chrono::steady_clock::now();
        const auto answer = AskSessionBus(kQuestionsDeadline);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(answer.bus, SessionBus::Answers) << c.name;
        EXPECT_EQ(answer.accessibilityService, AccessibilityService::Answers) << c.name;
        EXPECT_EQ(answer.handedBus, c.expected) << c.name;
        if (c.expected == SessionBus::Refused) {
            EXPECT_FALSE(answer.handedDetail.empty()) << c.name << ": the refusal says nothing";
        }
        EXPECT_LT(took, kQuestionsDeadline + kMargin) << c.name;
    }
    std::filesystem::remove_all(folder);
}
