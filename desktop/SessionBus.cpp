#include "desktop/SessionBus.h"

#include "desktop/TimedSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace desktop {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// D-Bus addresses escape every byte outside a small set as %XX.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

int ConnectUnix(const std::string& name, bool abstract, Clock::time_point end)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.empty() || name.size() + offset >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    return ConnectWithin(reinterpret_cast<const sockaddr*>(&address), size, AF_UNIX, end);
}

int ConnectTcp(const BusAddress& entry, Clock::time_point end, bool& untried)
{
    // Only an address given as numbers is tried: looking a name up has no
    // deadline of its own.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string host = entry.host.empty() || entry.host == "localhost" ? "127.0.0.1" : entry.host;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), entry.port.c_str(), &hints, &found) != 0) {
        untried = true;
        return -1;
    }
    int fd = -1;
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next)
        fd = ConnectWithin(at->ai_addr, at->ai_addrlen, at->ai_family, end);
    ::freeaddrinfo(found);
    return fd;
}

// The client's side of the handshake up to the server's OK: a nul byte, then
// the EXTERNAL mechanism with the user's id, as libdbus starts it.
bool Handshake(int fd, Clock::time_point end)
{
    std::string text("\0AUTH EXTERNAL ", 15);
    for (const char digit : std::to_string(::getuid())) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(digit));
        text += hex;
    }
    text += "\r\n";
    std::size_t sent = 0;
    std::string reply;
    while (true) {
        pollfd wait{fd, static_cast<short>(sent < text.size() ? POLLOUT : POLLIN), 0};
        const int left = Remaining(end);
        if (left == 0 || ::poll(&wait, 1, left) != 1)
            return false;
        if (sent < text.size()) {
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
            continue;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        reply.append(buffer, static_cast<std::size_t>(n));
        const std::size_t line = reply.find("\r\n");
        if (line != std::string::npos)
            return reply.compare(0, 3, "OK ") == 0;
        // A server's first line is short; one that runs on is no bus.
        if (reply.size() > 512)
            return false;
    }
}

} // namespace

BusAddress ParseBusAddress(const std::string& entry)
{
    BusAddress address;
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0)
        return address;
    std::istringstream pairs(entry.substr(colon + 1));
    std::string pair, value;
    while (std::getline(pairs, pair, ',')) {
        const std::size_t equals = pair.find('=');
        if (pair.empty())
            continue;
        if (equals == std::string::npos || !Unescape(pair.substr(equals + 1), value))
            return address;
        const std::string key = pair.substr(0, equals);
        if (key == "path")
            address.path = value;
        else if (key == "abstract")
            address.abstract = value;
        else if (key == "runtime")
            address.runtime = value == "yes";
        else if (key == "host")
            address.host = value;
        else if (key == "port")
            address.port = value;
    }
    address.transport = entry.substr(0, colon);
    return address;
}

SessionBus AskSessionBus(std::chrono::milliseconds deadline)
{
    const Clock::time_point end = Clock::now() + deadline;
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeBus = runtime && *runtime ? std::string(runtime) + "/bus" : std::string();
    std::string addresses;
    if (given && *given) {
        addresses = given;
    } else {
        struct stat socket = {};
        if (runtimeBus.empty() || ::lstat(runtimeBus.c_str(), &socket) != 0 || !S_ISSOCK(socket.st_mode) ||
            socket.st_uid != ::getuid())
            return SessionBus::Missing;
        addresses = "unix:runtime=yes";
    }
    // libdbus takes the first entry it can connect to; the bus behind it
    // must then answer, or libdbus would wait on it for ever.
    bool connected = false;
    std::istringstream entries(addresses);
    std::string text;
    while (std::getline(entries, text, ';')) {
        const BusAddress entry = ParseBusAddress(text);
        bool untried = false;
        int fd = -1;
        if (entry.transport == "unix" && entry.runtime)
            fd = ConnectUnix(runtimeBus, false, end);
        else if (entry.transport == "unix" && !entry.path.empty())
            fd = ConnectUnix(entry.path, false, end);
        else if (entry.transport == "unix" && !entry.abstract.empty())
            fd = ConnectUnix(entry.abstract, true, end);
        else if (entry.transport == "tcp")
            fd = ConnectTcp(entry, end, untried);
        else if (entry.transport != "disabled" && !entry.transport.empty())
            untried = true;
        // libdbus would take this entry as it stands, whatever it does.
        if (untried)
            return SessionBus::Untried;
        if (fd < 0)
            continue;
        connected = true;
        const bool answers = Handshake(fd, end);
        ::close(fd);
        if (answers)
            return SessionBus::Answers;
        break;
    }
    return connected ? SessionBus::Silent : SessionBus::Missing;
}

} // namespace desktop
