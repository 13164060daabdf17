// The session bus check on its own: a real dbus-daemon answers; a server
// that is silent, refuses the user or answers with something else is taken
// for a silent bus within the deadline; the address's entries are tried in
// turn as libdbus tries them; and what cannot be tried is left to libdbus.

#include "desktop/SessionBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using desktop::AskSessionBus;
using desktop::ParseBusAddress;
using desktop::SessionBus;
using namespace std::chrono_literals;

namespace {

std::filesystem::path Folder()
{
    char name[] = "/tmp/session-bus-test.XXXXXX";
    return ::mkdtemp(name);
}

// A server at `path` that reads what a client sends and answers each
// connection with `reply` (nothing at all where it is empty).
class Server {
public:
    Server(const std::filesystem::path& path, std::string reply)
        : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
            ADD_FAILURE() << "cannot listen at " << path;
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd wait{fd_, POLLIN, 0};
                if (::poll(&wait, 1, 20) != 1)
                    continue;
                const int client = ::accept(fd_, nullptr, nullptr);
                char buffer[256];
                pollfd request{client, POLLIN, 0};
                if (::poll(&request, 1, 1000) == 1 && ::recv(client, buffer, sizeof buffer, 0) > 0 && !reply_.empty())
                    ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                clients_.push_back(client);
            }
        });
    }
    ~Server()
    {
        stop_ = true;
        thread_.join();
        for (const int client : clients_)
            ::close(client);
        ::close(fd_);
    }

private:
    std::string reply_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::vector<int> clients_;
    std::thread thread_;
};

// A real session bus at `path`, as the desktop starts one.
class Daemon {
public:
    explicit Daemon(const std::filesystem::path& path)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string address = "--address=unix:path=" + path.string();
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", address.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(25ms);
        if (!std::filesystem::exists(path))
            ADD_FAILURE() << "dbus-daemon did not listen at " << path;
    }
    ~Daemon()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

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

SessionBus AskTimed(std::chrono::milliseconds& took)
{
    const auto start = std::chrono::steady_clock::now();
    const SessionBus answer = AskSessionBus(200ms);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return answer;
}

} // namespace

TEST(SessionBusCheck, ARealBusAnswersAtTheAddressAndInTheRuntimeFolder)
{
    const auto folder = Folder();
    Daemon daemon(folder / "bus");
    std::chrono::milliseconds took{};
    {
        Environment environment("unix:path=" + (folder / "bus").string(), folder);
        EXPECT_EQ(AskTimed(took), SessionBus::Answers) << "at its address";
    }
    {
        Environment environment("", folder);
        EXPECT_EQ(AskTimed(took), SessionBus::Answers) << "at $XDG_RUNTIME_DIR/bus";
    }
    {
        // libdbus goes on to the next entry when one cannot be connected to.
        Environment environment("unix:path=" + (folder / "gone").string() + ";unix:runtime=yes", folder);
        EXPECT_EQ(AskTimed(took), SessionBus::Answers) << "as the second entry";
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, AServerThatDoesNotSayOkIsSilentWithinTheDeadline)
{
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {
        {"says nothing", ""},
        {"refuses the user", "REJECTED EXTERNAL\r\n"},
        {"sends a line that is no answer", "ERROR\r\n"},
        {"sends a line without end", std::string(600, 'O')},
    };
    for (const Case& c : cases) {
        const auto folder = Folder();
        Server server(folder / "bus", c.reply);
        Environment environment("", folder);
        std::chrono::milliseconds took{};
        EXPECT_EQ(AskTimed(took), SessionBus::Silent) << c.name;
        EXPECT_LT(took, 1000ms) << c.name;
        std::filesystem::remove_all(folder);
    }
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
        {"an address that names no socket", "unix:path=" + (folder / "gone").string(), SessionBus::Missing},
        {"libdbus's own 'no bus'", "disabled:", SessionBus::Missing},
        {"autolaunch, which only libdbus can do", "autolaunch:", SessionBus::Untried},
        {"a host given by name", "tcp:host=bus.example,port=4", SessionBus::Untried},
    };
    for (const Case& c : cases) {
        Environment environment(c.address, folder);
        EXPECT_EQ(AskSessionBus(200ms), c.expected) << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionBusCheck, AddressesAreReadAsLibdbusReadsThem)
{
    const auto path = ParseBusAddress("unix:path=/run/user/1000/b%75s,guid=0123");
    EXPECT_EQ(path.transport, "unix");
    EXPECT_EQ(path.path, "/run/user/1000/bus");
    EXPECT_EQ(ParseBusAddress("unix:abstract=/tmp/dbus-X").abstract, "/tmp/dbus-X");
    EXPECT_TRUE(ParseBusAddress("unix:runtime=yes").runtime);
    const auto tcp = ParseBusAddress("tcp:host=127.0.0.1,port=4711,family=ipv4");
    EXPECT_EQ(tcp.host, "127.0.0.1");
    EXPECT_EQ(tcp.port, "4711");
    EXPECT_EQ(ParseBusAddress("unix:path=/run/b%7").transport, "") << "a broken escape";
    EXPECT_EQ(ParseBusAddress("no colon").transport, "");
}
