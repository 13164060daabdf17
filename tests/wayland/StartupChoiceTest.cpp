// The layer's start-up decisions taken on their own: the platform chosen
// from what the desktop offers, and the frame probe against compositors
// built with libwayland's own server library, offering each decoration
// protocol alone, both or neither, and against servers that never finish.

#include "forms/detail/DesktopStart.h"
#include "forms/detail/WaylandFrames.h"

#include <gtest/gtest.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using forms::detail::AskWaylandFrames;
using forms::detail::ChoosePlatform;
using forms::detail::Platform;
using forms::detail::PlatformFacts;
using forms::detail::WaylandFrames;
using namespace std::chrono_literals;

namespace {

struct PlatformCase {
    const char* name;
    PlatformFacts facts;
    Platform expected;
};

PlatformFacts Facts(bool wayland, bool x, WaylandFrames frames, bool plugin = false)
{
    PlatformFacts facts;
    facts.waylandNamed = wayland;
    facts.xDisplay = x;
    facts.frames = frames;
    facts.nativeLookingFrames = plugin;
    return facts;
}

PlatformFacts Chosen(PlatformFacts facts)
{
    facts.chosenByUser = true;
    return facts;
}

PlatformFacts X11Session(PlatformFacts facts)
{
    facts.x11Session = true;
    return facts;
}

const PlatformCase platformCases[] = {
    {"the user's choice wins over a mute compositor", Chosen(Facts(true, true, WaylandFrames::NoCompositor)),
     Platform::ToolkitDefault},
    {"an X11 session is left to the toolkit", X11Session(Facts(true, true, WaylandFrames::ByClient)),
     Platform::ToolkitDefault},
    {"a plain X session", Facts(false, true, WaylandFrames::NoCompositor), Platform::ToolkitDefault},
    {"nothing at all to show a window on", Facts(false, false, WaylandFrames::NoCompositor), Platform::None},
    {"a mute compositor with an X server goes to X11", Facts(true, true, WaylandFrames::NoCompositor), Platform::X11},
    {"a mute compositor and no X server", Facts(true, false, WaylandFrames::NoCompositor), Platform::None},
    {"a compositor that draws frames keeps Wayland", Facts(true, true, WaylandFrames::ByCompositor),
     Platform::ToolkitDefault},
    {"no frames and no plugin (Qt 6.4 on GNOME) goes to XWayland", Facts(true, true, WaylandFrames::ByClient),
     Platform::X11},
    {"no frames but the Adwaita plugin (Qt 6.8 on GNOME) stays on Wayland",
     Facts(true, true, WaylandFrames::ByClient, true), Platform::Wayland},
    {"no frames and no X server to go to", Facts(true, false, WaylandFrames::ByClient), Platform::ToolkitDefault},
    {"no frames, the plugin, no X server", Facts(true, false, WaylandFrames::ByClient, true), Platform::Wayland},
};

// A listening Unix socket in a folder of its own.
struct Socket {
    std::filesystem::path folder, path;
    int fd = -1;

    Socket()
    {
        char name[] = "/tmp/startup-test.XXXXXX";
        folder = ::mkdtemp(name);
        path = folder / "wayland-test";
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
            ADD_FAILURE() << "cannot listen at " << path;
        ::setenv("WAYLAND_DISPLAY", path.c_str(), 1);
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
        ::unsetenv("WAYLAND_DISPLAY");
        std::filesystem::remove_all(folder);
    }
};

// A compositor of libwayland's server library that offers the named globals
// and nothing else, serving from a thread of its own.
class Compositor {
public:
    explicit Compositor(const std::vector<const char*>& globals)
        : display_(wl_display_create())
    {
        for (const char* name : globals) {
            interfaces_.push_back({name, 1, 0, nullptr, 0, nullptr});
            wl_global_create(display_, &interfaces_.back(), 1, nullptr,
                             [](wl_client*, void*, std::uint32_t, std::uint32_t) {
                                 // Only the list of globals is asked of it; nobody binds.
                             });
        }
        // The display takes the socket over.
        wl_display_add_socket_fd(display_, socket_.fd);
        socket_.fd = -1;
        thread_ = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (!stop_) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~Compositor()
    {
        stop_ = true;
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }

private:
    Socket socket_;
    wl_display* display_;
    std::deque<wl_interface> interfaces_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct FramesCase {
    const char* name;
    std::vector<const char*> globals;
    WaylandFrames expected;
};

const FramesCase framesCases[] = {
    {"xdg-decoration alone",
     {"wl_compositor", "xdg_wm_base", "zxdg_decoration_manager_v1"},
     WaylandFrames::ByCompositor},
    {"KDE's decoration alone",
     {"wl_compositor", "org_kde_kwin_server_decoration_manager"},
     WaylandFrames::ByCompositor},
    {"both", {"org_kde_kwin_server_decoration_manager", "zxdg_decoration_manager_v1"}, WaylandFrames::ByCompositor},
    {"neither (mutter, weston)",
     {"wl_compositor", "xdg_wm_base", "zxdg_decoration_manager_v2"},
     WaylandFrames::ByClient},
};

} // namespace

TEST(StartupChoice, PlatformFollowsWhatTheDesktopOffers)
{
    for (const PlatformCase& c : platformCases)
        EXPECT_EQ(ChoosePlatform(c.facts), c.expected) << c.name;
}

TEST(StartupChoice, TheAdwaitaPluginIsFoundUnderThePluginPath)
{
    const bool shippedHere = forms::detail::NativeLookingFramesShipped();
    char name[] = "/tmp/startup-plugins.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(name);
    std::filesystem::create_directories(folder / "wayland-decoration-client");
    std::ofstream(folder / "wayland-decoration-client" / "libbradient.so") << "";
    ::setenv("QT_PLUGIN_PATH", folder.c_str(), 1);
    EXPECT_EQ(forms::detail::NativeLookingFramesShipped(), shippedHere) << "another decoration plugin counted";
    std::ofstream(folder / "wayland-decoration-client" / "libadwaita.so") << "";
    EXPECT_TRUE(forms::detail::NativeLookingFramesShipped());
    ::unsetenv("QT_PLUGIN_PATH");
    std::filesystem::remove_all(folder);
}

TEST(StartupChoice, FrameProbeReadsEitherDecorationProtocol)
{
    for (const FramesCase& c : framesCases) {
        Compositor compositor(c.globals);
        EXPECT_EQ(AskWaylandFrames(1000ms), c.expected) << c.name;
    }
}

TEST(StartupChoice, FrameProbeGivesUpOnAServerThatNeverAnswers)
{
    // Nobody accepts: the connection waits in the socket's queue, unanswered.
    Socket socket;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AskWaylandFrames(200ms), WaylandFrames::NoCompositor);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 1000ms);
}

TEST(StartupChoice, FrameProbeFindsNoCompositorWhereThereIsNoSocket)
{
    ::setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-0", 1);
    EXPECT_EQ(AskWaylandFrames(200ms), WaylandFrames::NoCompositor);
    ::setenv("WAYLAND_DISPLAY", std::string(5000, 'w').c_str(), 1);
    EXPECT_EQ(AskWaylandFrames(200ms), WaylandFrames::NoCompositor);
    ::unsetenv("WAYLAND_DISPLAY");
}
