#include "desktop/WaylandFrames.h"

#include "desktop/TimedSocket.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace desktop {

namespace {

struct Answer {
    bool decorations = false;
    bool done = false;
};

void Global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        static_cast<Answer*>(data)->decorations = true;
}

void GlobalRemove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registryListener = {Global, GlobalRemove};

void Done(void* data, wl_callback*, std::uint32_t)
{
    static_cast<Answer*>(data)->done = true;
}

const wl_callback_listener callbackListener = {Done};

// libwayland reports a broken connection on stderr itself, with the whole
// socket path in it; a compositor that does not answer here is no news to
// the user, since the program then goes elsewhere and says so in one line.
void Quiet(const char*, va_list)
{
}

// The toolkit's Wayland platform, where it starts later, reports through
// the same hook; it gets libwayland's own way back.
void ToStderr(const char* format, va_list arguments)
{
    std::vfprintf(stderr, format, arguments);
}

// The socket that libwayland would connect to: WAYLAND_DISPLAY, or
// wayland-0 where it is unset (not where it is empty: an empty name is the
// runtime folder itself, which no compositor answers at), in the runtime
// folder unless it is an absolute path. Like libwayland, a runtime folder
// that is not an absolute path is none.
std::string SocketPath()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name)
        name = "wayland-0";
    if (name[0] == '/')
        return name;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return {};
    return std::string(runtime) + "/" + name;
}

// The compositor's socket, connected by the deadline or not at all.
int Connect(const std::string& path, Clock::time_point end)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return ConnectWithin(reinterpret_cast<const sockaddr*>(&address), sizeof address, AF_UNIX, end);
}

// Reads and dispatches until the sync callback is done, the connection
// breaks or the time is up.
bool RoundTrip(wl_display* display, const Answer& answer, Clock::time_point end)
{
    const int fd = wl_display_get_fd(display);
    while (!answer.done) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return false;
            if (answer.done)
                return true;
        }
        const bool flushed = wl_display_flush(display) >= 0 || errno == EAGAIN;
        pollfd wait{fd, POLLIN, 0};
        const int left = Remaining(end);
        if (!flushed || left == 0 || ::poll(&wait, 1, left) != 1 || !(wait.revents & POLLIN)) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
        if (Clock::now() >= end && !answer.done)
            return false;
    }
    return true;
}

} // namespace

WaylandFrames AskWaylandFrames(std::chrono::milliseconds deadline)
{
    const Clock::time_point end = Clock::now() + deadline;
    const int fd = Connect(SocketPath(), end);
    if (fd < 0)
        return WaylandFrames::NoCompositor;
    wl_log_set_handler_client(Quiet);
    // On failure libwayland closes the descriptor itself.
    wl_display* display = wl_display_connect_to_fd(fd);
    bool answered = false;
    Answer answer;
    if (display) {
        wl_registry* registry = wl_display_get_registry(display);
        wl_callback* sync = wl_display_sync(display);
        answered = registry && sync && wl_registry_add_listener(registry, &registryListener, &answer) == 0 &&
            wl_callback_add_listener(sync, &callbackListener, &answer) == 0 && RoundTrip(display, answer, end);
        if (sync)
            wl_callback_destroy(sync);
        if (registry)
            wl_registry_destroy(registry);
        wl_display_disconnect(display);
    }
    wl_log_set_handler_client(ToStderr);
    if (!answered)
        return WaylandFrames::NoCompositor;
    return answer.decorations ? WaylandFrames::ByCompositor : WaylandFrames::ByClient;
}

} // namespace desktop
