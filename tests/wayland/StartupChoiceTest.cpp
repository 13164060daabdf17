// The layer's start-up decisions taken on their own: the platform chosen
// from what the desktop offers, and the frame probe against compositors
// built with libwayland's own server library, offering each decoration
// protocol alone, both or neither, and against servers that never finish.

#include "desktop/DesktopStart.h"
#include "desktop/TimedSocket.h"
#include "desktop/WaylandFrames.h"
#include "tests/support/Descriptors.h"

#include <QLibraryInfo>
#include <gtest/gtest.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using desktop::AskWaylandFrames;
using desktop::ChoosePlatform;
using desktop::DecideStart;
using desktop::Platform;
using desktop::PlatformFacts;
using desktop::SessionBus;
using desktop::StartFacts;
using desktop::StartPlan;
using desktop::ToolkitFrame;
using desktop::WaylandFrames;
using namespace std::chrono_literals;

namespace {

// One row for ChoosePlatform. The rows run inside a single test, so the name printed with a
// failure is what tells them apart.
struct PlatformCase {
    const char* name;
    PlatformFacts facts;
    Platform expected;
};

// The frame defaults to Generic, so a row names it where the toolkit's frame is what it tries.
// chosenByUser stays at its default here; Chosen sets it.
PlatformFacts Facts(bool wayland, bool x, WaylandFrames frames, ToolkitFrame frame = ToolkitFrame::Generic)
{
    PlatformFacts facts;
    facts.waylandTried = wayland;
    facts.xDisplay = x;
    facts.frames = frames;
    facts.toolkitFrame = frame;
    return facts;
}

// Takes the facts by value and hands the copy back, so it can wrap Facts inside the table's
// initialiser. Guarded, AtWayland0, Requested and Disabled work the same way.
PlatformFacts Chosen(PlatformFacts facts)
{
    facts.chosenByUser = true;
    return facts;
}

// Neighbouring rows differ in one fact, so a rule that looks at the wrong one shows. With ByClient
// and a generic frame, an X display gives X11 and no X display gives ToolkitDefault, while a
// NativeLooking frame gives Wayland in both.
const PlatformCase platformCases[] = {
    {"the user's choice wins over a mute compositor", Chosen(Facts(true, true, WaylandFrames::NoCompositor)),
     Platform::ToolkitDefault},
    {"a plain X session", Facts(false, true, WaylandFrames::NoCompositor), Platform::ToolkitDefault},
    {"nothing at all to show a window on", Facts(false, false, WaylandFrames::NoCompositor), Platform::None},
    {"a mute compositor with an X server goes to X11", Facts(true, true, WaylandFrames::NoCompositor), Platform::X11},
    {"a mute compositor and no X server", Facts(true, false, WaylandFrames::NoCompositor), Platform::None},
    {"a compositor that draws frames keeps Wayland", Facts(true, true, WaylandFrames::ByCompositor),
     Platform::ToolkitDefault},
    {"no frames and the generic one (Qt 6.4 on GNOME) goes to XWayland", Facts(true, true, WaylandFrames::ByClient),
     Platform::X11},
    {"no frames but the Adwaita plugin (Qt 6.8 on GNOME) stays on Wayland",
     Facts(true, true, WaylandFrames::ByClient, ToolkitFrame::NativeLooking), Platform::Wayland},
    {"no frames but the user's own choice of frame stays on Wayland",
     Facts(true, true, WaylandFrames::ByClient, ToolkitFrame::ChosenByUser), Platform::Wayland},
    {"no frames and no X server to go to", Facts(true, false, WaylandFrames::ByClient), Platform::ToolkitDefault},
    {"no frames, the plugin, no X server", Facts(true, false, WaylandFrames::ByClient, ToolkitFrame::NativeLooking),
     Platform::Wayland},
};

// A listening Unix socket in a folder of its own, named by WAYLAND_DISPLAY
// as its absolute path; or, given a name, by that name in the folder as
// XDG_RUNTIME_DIR, leaving WAYLAND_DISPLAY to the caller.
struct Socket {
    std::filesystem::path folder, path;
    // Owned here while it is not negative. Compositor passes it to its display and puts -1 back,
    // which keeps the destructor from closing it again.
    int fd = -1;

    // The variables belong to the whole process and the destructor unsets them, so two Sockets
    // alive at once would overwrite each other's address. The tests keep one at a time.
    explicit Socket(const char* socketName = nullptr)
    {
        // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
        // The length does not change, and FrameProbeTakesOnlyAPathThatFitsWithItsEnd counts on
        // that.
        char name[] = "/tmp/startup-test.XXXXXX";
        folder = ::mkdtemp(name);
        path = folder / (socketName ? socketName : "wayland-test");
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed first, so a path shorter than sun_path is followed by its terminating null
        // without one being copied.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path of the whole 108 bytes is bound without its end, as the
        // kernel takes it, so that a probe that overruns is seen to connect.
        std::memcpy(address.sun_path, path.c_str(), std::min(path.native().size(), sizeof address.sun_path));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
            ADD_FAILURE() << "cannot listen at " << path;
        if (socketName)
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        else
            ::setenv("WAYLAND_DISPLAY", path.c_str(), 1);
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("XDG_RUNTIME_DIR");
        // Closing a Unix socket leaves its file behind, so the file goes with the folder.
        std::filesystem::remove_all(folder);
    }
};

// A compositor of libwayland's server library that offers the named globals
// and nothing else, serving from a thread of its own; where it is late, it
// lets its first client wait that long before it accepts and answers, as a
// compositor that has just started or is starved of time does.
class Compositor {
public:
    // The globals and the listening socket are set up before the thread starts. From then until
    // the destructor has joined it, that thread alone touches display_, since libwayland's server
    // calls are not meant for several threads at once.
    explicit Compositor(const std::vector<const char*>& globals, const char* socketName = nullptr,
                        std::chrono::milliseconds lateBy = 0ms)
        : socket_(socketName)
        , display_(wl_display_create())
    {
        for (const char* name : globals) {
            // Name and version 1, then no requests and no events: a client reading the registry
            // sees just the name and the version, so no generated protocol code is needed.
            interfaces_.push_back({name, 1, 0, nullptr, 0, nullptr});
            wl_global_create(display_, &interfaces_.back(), 1, nullptr,
                             [](wl_client*, void*, std::uint32_t, std::uint32_t) {
                                 // Only the list of globals is asked of it; nobody binds.
                             });
        }
        // The display takes the socket over.
        const int listening = socket_.fd;
        wl_display_add_socket_fd(display_, socket_.fd);
        // The display closes the descriptor when it is destroyed. Left in socket_, the number
        // would be closed a second time, when it might already belong to something else.
        socket_.fd = -1;
        thread_ = std::thread([this, listening, lateBy] {
            if (lateBy > 0ms) {
                // The delay is counted from the first client's connection, not from the server's
                // start. Waiting in slices of 20 ms lets the thread notice stop_ when no client
                // ever comes.
                pollfd client{listening, POLLIN, 0};
                while (!stop_ && ::poll(&client, 1, 20) == 0) { }
                // This sleep is not cut short by stop_, so the destructor may wait for it. With
                // 1500 ms of delay and a probe that gives up after 300 ms, the join takes about
                // another 1200 ms.
                std::this_thread::sleep_for(lateBy);
            }
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (!stop_) {
                // The timeout bounds how long the thread goes without looking at stop_, and so how
                // long the destructor waits for an idle server.
                wl_event_loop_dispatch(loop, 20);
                // Dispatching a request only queues the answer in the client's buffer. Without the
                // flush the registry events could stay there and the probe would see a mute
                // compositor.
                wl_display_flush_clients(display_);
            }
        });
    }
    ~Compositor()
    {
        // The thread has to be out of the event loop before the display is taken apart. The
        // clients are destroyed first because wl_display_destroy does not do it for them.
        stop_ = true;
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }

private:
    // Declared first and so destroyed last: the folder and the variables go after the display has
    // closed its sockets.
    Socket socket_;
    wl_display* display_;
    // libwayland keeps the address of each interface, so the elements must not move as more are
    // added. push_back on a deque leaves them in place, where a vector would reallocate.
    std::deque<wl_interface> interfaces_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One set of globals to offer and what the probe should make of it.
struct FramesCase {
    const char* name;
    std::vector<const char*> globals;
    WaylandFrames expected;
};

// The list with both protocols puts KDE's first, so a probe that stopped at the first decoration
// global would answer wrongly. The last list ends in a name that differs from the wanted one in
// its final digit, so comparing a prefix would not do either.
const FramesCase framesCases[] = {
    {"xdg-decoration alone",
     {"wl_compositor", "xdg_wm_base", "zxdg_decoration_manager_v1"},
     WaylandFrames::ByCompositor},
    {"KDE's decoration alone, which the toolkit never asks for",
     {"wl_compositor", "org_kde_kwin_server_decoration_manager"},
     WaylandFrames::ByClient},
    {"both (KWin)",
     {"org_kde_kwin_server_decoration_manager", "zxdg_decoration_manager_v1"},
     WaylandFrames::ByCompositor},
    {"neither (mutter, weston)",
     {"wl_compositor", "xdg_wm_base", "zxdg_decoration_manager_v2"},
     WaylandFrames::ByClient},
};

} // namespace

// EXPECT rather than ASSERT in the loop, so a failing row does not hide those after it. The other
// tables are run the same way.
TEST(StartupChoice, PlatformFollowsWhatTheDesktopOffers)
{
    for (const PlatformCase& c : platformCases)
        EXPECT_EQ(ChoosePlatform(c.facts), c.expected) << c.name;
}

// The start's decision from every kind of fact: what it keeps, what it
// passes over, and what it tells the user, in order.
constexpr const char* kMuteCompositor = "no Wayland compositor answered at WAYLAND_DISPLAY; the window opens on X11";
// Compared letter for letter with what DecideStart returns, so a change of wording there has to be
// made here too. The row for a refused login spells out the same ending with its reason in the
// middle.
constexpr const char* kSilentBus =
    "the session bus did not answer in time; going on without it (no desktop portal, no screen reader)";
constexpr const char* kKdeOff =
    "a KDE settings file (kdeglobals) is not a regular file; the window opens without the desktop's KDE settings";
constexpr const char* kQt6ctOff =
    "a qt6ct settings file is not a regular file; the window opens without qt6ct's settings";

// The facts of one start and the whole plan that should come of them, fields that ought to stay
// untouched included.
struct StartCase {
    const char* name;
    StartFacts facts;
    StartPlan expected;
};

// The detail is the reason that goes with the bus's state. It matters for Untried: with "no pipe"
// the plan has a line that quotes it, and without a detail the same state is passed over in
// silence.
StartFacts Start(PlatformFacts platform, SessionBus bus = SessionBus::Answers, std::string detail = {})
{
    StartFacts facts;
    facts.platform = platform;
    facts.bus = {bus, std::move(detail)};
    return facts;
}

// The two flags are given in the order KDE, qt6ct, the same order as the last two arguments of
// Plan. There they appear the other way round: a file that would block, true here, means settings
// not used, false there.
StartFacts Guarded(StartFacts facts, bool kde, bool qt6ct)
{
    facts.kdeSettingsWouldBlock = kde;
    facts.qt6ctSettingsWouldBlock = qt6ct;
    return facts;
}

// Stands for a session where WAYLAND_DISPLAY is unset and the compositor is looked for at
// wayland-0. Only the wording of the expected message changes with it; the platform stays what it
// is for the same facts with the variable set.
StartFacts AtWayland0(StartFacts facts)
{
    facts.waylandDisplaySet = false;
    return facts;
}

// The defaults describe a start with no settings turned off, so a row adds the last two arguments
// only where a guard acts. noDisplay is left alone here and filled in by Nothing.
StartPlan Plan(Platform platform, bool keepBus, std::vector<std::string> lines, bool desktopSettings = true,
               bool qt6ct = true)
{
    StartPlan plan;
    plan.platform = platform;
    plan.keepBus = keepBus;
    plan.desktopSettings = desktopSettings;
    plan.qt6ct = qt6ct;
    plan.lines = std::move(lines);
    return plan;
}

// With no platform the rest of the plan stays as in a healthy start. The row with a silent bus and
// a blocking kdeglobals therefore still expects keepBus and desktopSettings true and no lines,
// since the program ends up showing no window at all.
StartPlan Nothing(std::string line)
{
    StartPlan plan = Plan(Platform::None, true, {});
    plan.noDisplay = std::move(line);
    return plan;
}

// Objects of one file are initialised in the order they stand, and startCases copies these two, so
// they have to come before it.
const PlatformFacts kX11 = Facts(false, true, WaylandFrames::NoCompositor);
const PlatformFacts kMute = Facts(true, true, WaylandFrames::NoCompositor);

// The lines are compared as a list, so their order counts: compositor, bus, kdeglobals, qt6ct. The
// row with every guard gives all four at once, and the rows before it try them one by one or in
// part.
const StartCase startCases[] = {
    {"a healthy desktop: everything kept, nothing said", Start(kX11), Plan(Platform::ToolkitDefault, true, {})},
    {"no bus at all: none for anyone, and no news", Start(kX11, SessionBus::Missing),
     Plan(Platform::ToolkitDefault, false, {})},
    {"a silent bus is dropped, and said so", Start(kX11, SessionBus::Silent),
     Plan(Platform::ToolkitDefault, false, {kSilentBus})},
    {"a bus that refuses the login is dropped, with its reason", Start(kX11, SessionBus::Refused, "no way in"),
     Plan(Platform::ToolkitDefault, false,
          {"the session bus refused the login (no way in); going on without it (no desktop portal, no screen "
           "reader)"})},
    {"a bus that cannot be asked is left to the toolkit", Start(kX11, SessionBus::Untried, "no pipe"),
     Plan(Platform::ToolkitDefault, true, {"cannot ask the session bus (no pipe); leaving it to the toolkit"})},
    {"an address that starts a bus is left to the toolkit in silence", Start(kX11, SessionBus::Untried),
     Plan(Platform::ToolkitDefault, true, {})},
    {"a mute compositor and a silent bus, said in that order", Start(kMute, SessionBus::Silent),
     Plan(Platform::X11, false, {kMuteCompositor, kSilentBus})},
    {"a mute wayland-0 is named as such", AtWayland0(Start(kMute)),
     Plan(Platform::X11, true,
          {"no Wayland compositor answered at wayland-0 (WAYLAND_DISPLAY is not set); the window opens on X11"})},
    {"a compositor that draws no frames is left without a word", Start(Facts(true, true, WaylandFrames::ByClient)),
     Plan(Platform::X11, true, {})},
    {"kdeglobals a pipe keeps the desktop's settings off", Guarded(Start(kX11), true, false),
     Plan(Platform::ToolkitDefault, true, {kKdeOff}, false)},
    {"qt6ct's file a pipe keeps qt6ct off", Guarded(Start(kX11), false, true),
     Plan(Platform::ToolkitDefault, true, {kQt6ctOff}, true, false)},
    {"every guard and the bus, each said once, in order", Guarded(Start(kMute, SessionBus::Silent), true, true),
     Plan(Platform::X11, false, {kMuteCompositor, kSilentBus, kKdeOff, kQt6ctOff}, false, false)},
    {"nothing to show a window on says only that", Start(Facts(false, false, WaylandFrames::NoCompositor)),
     Nothing("cannot open a display to show the window on")},
    {"a mute compositor and no X server, whatever the bus",
     Guarded(Start(Facts(true, false, WaylandFrames::NoCompositor), SessionBus::Silent), true, false),
     Nothing("no Wayland compositor answered at WAYLAND_DISPLAY and no X display is set: cannot open a display to "
             "show the window on")},
    {"a mute wayland-0 and no X server", AtWayland0(Start(Facts(true, false, WaylandFrames::NoCompositor))),
     Nothing("no Wayland compositor answered at wayland-0 (WAYLAND_DISPLAY is not set) and no X display is set: "
             "cannot open a display to show the window on")},
};

TEST(StartupChoice, TheStartDecidesFromItsFacts)
{
    for (const StartCase& c : startCases) {
        const StartPlan plan = DecideStart(c.facts);
        // Field by field, so a failure says which part of the decision went wrong.
        EXPECT_EQ(plan.platform, c.expected.platform) << c.name;
        EXPECT_EQ(plan.keepBus, c.expected.keepBus) << c.name;
        EXPECT_EQ(plan.desktopSettings, c.expected.desktopSettings) << c.name;
        EXPECT_EQ(plan.qt6ct, c.expected.qt6ct) << c.name;
        EXPECT_EQ(plan.lines, c.expected.lines) << c.name;
        EXPECT_EQ(plan.noDisplay, c.expected.noDisplay) << c.name;
    }
}

// The keys of the decoration plugins this machine's toolkit ships, read
// from its own folder here, where the adwaita plugin answers to two.
std::vector<std::string> MachinePlugins()
{
    std::vector<std::string> names;
    const std::filesystem::path folder =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/wayland-decoration-client";
    // With an error code, a folder that does not exist gives an empty list. The overload without
    // one would throw and fail the test on a machine that has no such plugins.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        // "lib" and ".so" take six characters, so a file must be longer than that to hold a name.
        // libbradient.so has 14, and the 8 characters from the fourth on are "bradient".
        if (entry.is_regular_file() && file.size() > 6 && file.rfind("lib", 0) == 0 &&
            file.compare(file.size() - 3, 3, ".so") == 0)
            names.push_back(file.substr(3, file.size() - 6));
    }
    // A directory is read in no particular order, while the lists are compared in order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> keys;
    for (const std::string& name : names) {
        // Sorting is done on the file names, before the second key is added. So "gnome" follows
        // "adwaita" directly and stands before "bradient", as the test below expects.
        keys.push_back(name);
        if (name == "adwaita")
            keys.push_back("gnome");
    }
    return keys;
}

TEST(StartupChoice, TheAdwaitaPluginIsFoundUnderThePluginPath)
{
    // QT_PLUGIN_PATH's folders come first, then the machine's, and nothing
    // else is counted.
    const std::vector<std::string> machine = MachinePlugins();
    // What the machine ships is appended after the test's own keys, so the expected list holds on
    // any machine, with or without plugins installed.
    const auto then = [&machine](std::vector<std::string> keys) {
        keys.insert(keys.end(), machine.begin(), machine.end());
        return keys;
    };
    // The first keys alone, for a check whose failure does not depend on what the machine has. The
    // count is held to the list's size because resize would otherwise fill up with empty strings.
    const auto leading = [](std::size_t count) {
        std::vector<std::string> keys = desktop::DecorationPluginsShipped();
        keys.resize(std::min(count, keys.size()));
        return keys;
    };
    char name[] = "/tmp/startup-plugins.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(name);
    std::filesystem::create_directories(folder / "wayland-decoration-client");
    // The files are empty, so the expected keys can come from the file names alone and not from
    // loading a plugin. The .txt beside it must not count, though its name holds "adwaita".
    std::ofstream(folder / "wayland-decoration-client" / "libbradient.so") << "";
    std::ofstream(folder / "wayland-decoration-client" / "adwaita.txt") << "";
    ::setenv("QT_PLUGIN_PATH", folder.c_str(), 1);
    EXPECT_EQ(leading(1), std::vector<std::string>{"bradient"}) << "another decoration plugin counted";
    EXPECT_EQ(desktop::DecorationPluginsShipped(), then({"bradient"}));
    // Created after libbradient.so but expected before it, so the order cannot be that of
    // creation.
    std::ofstream(folder / "wayland-decoration-client" / "libadwaita.so") << "";
    EXPECT_EQ(leading(3), (std::vector<std::string>{"adwaita", "gnome", "bradient"}));
    EXPECT_EQ(desktop::DecorationPluginsShipped(), then({"adwaita", "gnome", "bradient"}));
    ::setenv("QT_PLUGIN_PATH", (folder / "nothing here").c_str(), 1);
    // A folder that is named but does not exist adds nothing and does not stop the machine's own
    // folder from being read.
    EXPECT_EQ(desktop::DecorationPluginsShipped(), machine) << "a plugin counted that no folder holds";
    ::unsetenv("QT_PLUGIN_PATH");
    std::filesystem::remove_all(folder);
}

TEST(StartupChoice, FrameProbeReadsEitherDecorationProtocol)
{
    for (const FramesCase& c : framesCases) {
        // Made anew for each row: its Socket sets WAYLAND_DISPLAY for the probe and unsets it
        // again at the end of the round, before the next compositor is started.
        Compositor compositor(c.globals);
        EXPECT_EQ(AskWaylandFrames(1000ms), c.expected) << c.name;
    }
}

TEST(StartupChoice, FrameProbeGivesUpOnAServerThatNeverAnswers)
{
    // Nobody accepts: the connection is taken into the socket's queue at
    // once, and the probe waits for an answer that never comes.
    Socket socket;
    // Taken after the Socket is made, so the listening descriptor is in both sets and any
    // difference comes from the probe.
    const std::set<int> open = OpenDescriptors();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AskWaylandFrames(200ms), WaylandFrames::NoCompositor);
    const auto took = std::chrono::steady_clock::now() - start;
    // The probe has to use up its time, since a server that is merely slow could still answer. The
    // bound is 10 ms below the deadline to allow for rounding in the clocks and waits.
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 1000ms);
    EXPECT_EQ(OpenDescriptors(), open) << "the probe kept its socket to the server it gave up on";
}

// A loopback TCP port that listens, with what the case needs in front of it.
struct Port {
    int listener = -1;
    sockaddr_in address{};
    // The client ends of the connections made by Fill, kept open until the Port goes.
    std::vector<int> queued;

    Port()
    {
        // The port number is left at 0, so the kernel picks a free one. getsockname then writes it
        // into address, which is where Fill and the connect under test go.
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The backlog of 0 asks for the shortest queue there is, so that the eight connections of
        // Fill are more than it holds.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 0) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
    }
    // Connections that nobody accepts, until the queue holds no more: a
    // connection after them stays pending.
    void Fill()
    {
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, because a connect to a full queue would otherwise hold up the test
            // itself. The results are not looked at: those that do not fit are meant to stay
            // pending.
            queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            ::connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    // Nothing listens at the port any more.
    void Close()
    {
        ::close(listener);
        // Keeps the destructor from closing the number again. address keeps the port, so a connect
        // to it is now refused.
        listener = -1;
    }
    ~Port()
    {
        for (const int fd : queued)
            ::close(fd);
        if (listener >= 0)
            ::close(listener);
    }
};

// `make` brings a fresh Port into the state the row needs, and `deadline` is relative to the
// moment of the call. The time taken must be at least `atLeast` and strictly less than `below`.
struct ConnectCase {
    const char* name;
    std::function<void(Port&)> make;
    std::chrono::milliseconds deadline;
    bool connected;
    std::chrono::milliseconds atLeast, below;
};

// The probes' connect keeps to its deadline. A connect over a Unix socket,
// as the frame probe's, never waits on Linux (a full queue refuses it at
// once), so the wait is tried over loopback TCP, where a connection to a
// full queue stays pending.
TEST(StartupChoice, ConnectWithinKeepsToItsDeadline)
{
    // The full queue with 300 ms has to wait for its deadline, hence its lower bound of 290 ms.
    // The refused port has 2000 ms and must fail before they are over, so a refusal may not be
    // treated like a pending connection.
    const ConnectCase cases[] = {
        {"a server that listens", [](Port&) {}, 2000ms, true, 0ms, 2000ms},
        {"a full queue", [](Port& port) { port.Fill(); }, 300ms, false, 290ms, 3000ms},
        {"a full queue and a deadline already past", [](Port& port) { port.Fill(); }, -1000ms, false, 0ms, 1000ms},
        {"a port that refuses", [](Port& port) { port.Close(); }, 2000ms, false, 0ms, 2000ms},
    };
    for (const ConnectCase& c : cases) {
        Port port;
        c.make(port);
        // Taken after `make`, so the descriptors that Fill opened or Close gave up are already
        // accounted for.
        const std::set<int> open = OpenDescriptors();
        const sockaddr_in address = port.address;
        // The deadline becomes a point in time here. The row with -1000 ms gives one a second in
        // the past, which must end the connect at once rather than be taken for no limit.
        const auto end = desktop::Clock::now() + c.deadline;
        const auto start = std::chrono::steady_clock::now();
        // On a thread that the test can leave behind, so that a connect
        // that waits for ever fails the test rather than hanging it.
        auto result = std::make_shared<std::promise<int>>();
        // The promise is shared with the thread, so it is still there if the thread finishes after
        // this round is over. A future from std::async would not do: its destructor waits for the
        // task.
        std::future<int> fd = result->get_future();
        // Everything is captured by value, since a detached thread may outlive the Port and the
        // locals of this round.
        std::thread([address, end, result] {
            result->set_value(
                desktop::ConnectWithin(reinterpret_cast<const sockaddr*>(&address), sizeof address, AF_INET, end));
        }).detach();
        // Far beyond the longest time a row allows, 3000 ms, so running into it means a connect
        // that hangs and not a slow machine. A connect that finishes ends the wait at once.
        if (fd.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the connect still waits 20 s on";
            continue;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        const int got = fd.get();
        // A descriptor for a connection, a negative number for none.
        EXPECT_EQ(got >= 0, c.connected) << c.name;
        EXPECT_GE(took, c.atLeast) << c.name;
        EXPECT_LT(took, c.below) << c.name;
        if (got >= 0)
            ::close(got);
        // Checked after the connected socket has been closed, so the two sets must match whether
        // the connect succeeded or failed.
        EXPECT_EQ(OpenDescriptors(), open) << c.name << ": a connect that failed left its socket open";
    }
}

// What `action` writes to stderr, through libwayland's log among others.
std::string StderrOf(const std::function<void()>& action)
{
    // Points descriptor 2 at a pipe while the action runs, which also catches what C libraries
    // print and not just this program's streams. The redirection holds for the whole process, so
    // output from other threads would be caught as well.
    int ends[2];
    // Nobody reads until the action is over, so a blocking pipe could hang it once full;
    // non-blocking, what does not fit is lost instead. If there is no pipe the action is not run,
    // and the text returned fails the caller's search.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return "no pipe";
    // Sends what was buffered earlier to the real stderr. The second flush, before descriptor 2 is
    // put back, does the same for the action's output and the pipe.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(ends[1], 2);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    // Both write ends are closed by now, the copy at descriptor 2 by the dup2 that restored it, so
    // the read returns 0 once the pipe is drained.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    return text;
}

TEST(StartupChoice, LibwaylandReportsAgainAfterTheProbe)
{
    // The probe keeps libwayland quiet while it asks a compositor that
    // never answers; the toolkit's own connection afterwards must be heard
    // again, as here where libwayland refuses a socket path too long.
    {
        // In a block of its own because its destructor unsets both variables, which would undo the
        // settings made below.
        Socket socket;
        EXPECT_EQ(AskWaylandFrames(200ms), WaylandFrames::NoCompositor);
    }
    ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);
    ::setenv("WAYLAND_DISPLAY", std::string(200, 'w').c_str(), 1);
    // The path would be /tmp/ and 200 letters, 205 bytes against the 108 of a socket address, so
    // libwayland logs an error and does not connect.
    const std::string said = StderrOf([] {
        // Not expected to connect, but a display that did would have to be given back.
        if (wl_display* display = wl_display_connect(nullptr))
            wl_display_disconnect(display);
    });
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The words come from libwayland's own error message. The whole text is printed on failure, so
    // an altered wording can be told from silence.
    EXPECT_NE(said.find("socket path"), std::string::npos) << "libwayland said: " << said;
}

TEST(StartupChoice, FrameProbeFindsNoCompositorWhereThereIsNoSocket)
{
    ::setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-0", 1);
    // An absolute path, so the runtime folder plays no part; the folder named does not exist and
    // the connect fails.
    EXPECT_EQ(AskWaylandFrames(200ms), WaylandFrames::NoCompositor);
    ::setenv("WAYLAND_DISPLAY", std::string(5000, 'w').c_str(), 1);
    // Many times longer than a socket address can hold, so it must be turned down by its length
    // and not copied into one.
    EXPECT_EQ(AskWaylandFrames(200ms), WaylandFrames::NoCompositor);
    ::unsetenv("WAYLAND_DISPLAY");
}

// One variable of the environment: a value, or unset where null.
struct Variable {
    // Both are borrowed pointers, so strings that are not literals have to outlive the table that
    // holds them.
    const char* name;
    const char* value;
};

// An empty string is set, not unset. The tables rely on the difference: with WAYLAND_DISPLAY empty
// the toolkit still tries Wayland, with it unset the session type decides.
void Set(const Variable& variable)
{
    if (variable.value)
        ::setenv(variable.name, variable.value, 1);
    else
        ::unsetenv(variable.name);
}

// Both variables are part of every row, so nothing is left over from the row before or from the
// session in which the tests run.
struct TriesCase {
    const char* name;
    Variable waylandDisplay, sessionType;
    bool expected;
};

TEST(StartupChoice, WaylandIsTriedWhereTheToolkitTriesIt)
{
    // WAYLAND_DISPLAY is enough by itself, even in an X11 session. Without it the session type
    // must be "wayland" in exactly these letters.
    const TriesCase cases[] = {
        {"a Wayland session without WAYLAND_DISPLAY",
         {"WAYLAND_DISPLAY", nullptr},
         {"XDG_SESSION_TYPE", "wayland"},
         true},
        {"WAYLAND_DISPLAY in an X11 session", {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "x11"}, true},
        {"WAYLAND_DISPLAY set but empty", {"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", nullptr}, true},
        {"an X11 session", {"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", "x11"}, false},
        {"no session named", {"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", nullptr}, false},
        {"a session type in capitals, which the toolkit does not take",
         {"WAYLAND_DISPLAY", nullptr},
         {"XDG_SESSION_TYPE", "Wayland"},
         false},
    };
    for (const TriesCase& c : cases) {
        Set(c.waylandDisplay);
        Set(c.sessionType);
        EXPECT_EQ(desktop::ToolkitTriesWayland(), c.expected) << c.name;
    }
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_SESSION_TYPE");
}

// Where the compositor listens and where the probe is sent, given apart so that the two can
// disagree.
struct WhereCase {
    const char* name;
    // The compositor's socket in the runtime folder.
    const char* socket;
    Variable waylandDisplay;
    WaylandFrames expected;
};

TEST(StartupChoice, FrameProbeAsksWhereLibwaylandConnects)
{
    const WhereCase cases[] = {
        {"wayland-0 where WAYLAND_DISPLAY is unset",
         "wayland-0",
         {"WAYLAND_DISPLAY", nullptr},
         WaylandFrames::ByClient},
        {"a name in the runtime folder", "wayland-7", {"WAYLAND_DISPLAY", "wayland-7"}, WaylandFrames::ByClient},
        {"not wayland-0 where WAYLAND_DISPLAY is empty",
         "wayland-0",
         {"WAYLAND_DISPLAY", ""},
         WaylandFrames::NoCompositor},
        {"not wayland-0 where WAYLAND_DISPLAY names another",
         "wayland-0",
         {"WAYLAND_DISPLAY", "wayland-1"},
         WaylandFrames::NoCompositor},
    };
    for (const WhereCase& c : cases) {
        // These globals hold no decoration protocol, so ByClient means that the probe reached this
        // compositor and NoCompositor that it did not. Given a name, the Socket sets
        // XDG_RUNTIME_DIR and leaves the other variable to the next line.
        Compositor compositor({"wl_compositor", "xdg_wm_base"}, c.socket);
        Set(c.waylandDisplay);
        EXPECT_EQ(AskWaylandFrames(1000ms), c.expected) << c.name;
    }
}

struct LengthCase {
    const char* name;
    // How long the path of the compositor's socket is, in bytes.
    std::size_t socketPath;
    // What WAYLAND_DISPLAY adds to it.
    const char* added;
    WaylandFrames expected;
};

TEST(StartupChoice, FrameProbeTakesOnlyAPathThatFitsWithItsEnd)
{
    // As libwayland, which needs room for the path and its terminating null
    // in the 108 bytes of a socket address, and connects nowhere otherwise.
    const LengthCase cases[] = {
        {"107 bytes, the longest path that fits", 107, "", WaylandFrames::ByClient},
        {"108 bytes, with no room left for the end", 108, "", WaylandFrames::NoCompositor},
        {"109 bytes, whose first 108 name a compositor", 108, "x", WaylandFrames::NoCompositor},
    };
    // 25 bytes: the 24 of the folder's template, which mkdtemp does not lengthen, and the slash.
    const std::size_t folder = std::string_view("/tmp/startup-test.XXXXXX/").size();
    for (const LengthCase& c : cases) {
        // Fills the path up to the wanted length: 107 - 25 gives 82 letters, 108 - 25 gives 83.
        // For the last row the socket stays at 108 bytes and the "x" goes into the variable alone,
        // so a probe that cut the name off at 108 would connect.
        const std::string name(c.socketPath - folder, 'w');
        Compositor compositor({"wl_compositor"}, name.c_str());
        ::setenv("WAYLAND_DISPLAY", (name + c.added).c_str(), 1);
        EXPECT_EQ(AskWaylandFrames(1000ms), c.expected) << c.name;
    }
}

TEST(StartupChoice, FrameProbeNeedsAnAbsoluteRuntimeFolder)
{
    // As libwayland, which refuses a relative runtime folder for a socket
    // named relative to it.
    Compositor compositor({"wl_compositor"}, "wayland-0");
    // Copied into a string, since the pointer from getenv need not hold once the variable is set
    // again.
    const std::string folder = ::getenv("XDG_RUNTIME_DIR");
    // From the root, the path without its leading slash leads to the very same folder. A probe
    // that accepted a relative one would therefore connect, and NoCompositor can only come from
    // refusing it.
    ASSERT_EQ(::chdir("/"), 0);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str() + 1, 1);
    EXPECT_EQ(AskWaylandFrames(1000ms), WaylandFrames::NoCompositor);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    // The counter-check: the same compositor answers once the path is absolute, so the result
    // before was not due to a server that was down.
    EXPECT_EQ(AskWaylandFrames(1000ms), WaylandFrames::ByClient);
}

// What is known of the toolkit and the desktop, and the frame that should follow from it.
struct DecorationCase {
    const char* name;
    desktop::DecorationFacts facts;
    ToolkitFrame expected;
};

// What Debian's packages of each release ship, in the order found.
const std::vector<std::string> kQt68Plugins = {"adwaita", "gnome", "bradient"};
// Used as default arguments by the helpers below, so a row names the plugins only where they
// differ from these.
const std::vector<std::string> kQt64Plugins = {"bradient"};

// Builds the facts for a toolkit that lets the desktop's name decide about the Adwaita plugin. The
// name is given as ToolkitDesktopNames returns it, possibly several joined by colons.
desktop::DecorationFacts Qt68(const char* desktop, std::vector<std::string> plugins = kQt68Plugins)
{
    desktop::DecorationFacts facts;
    facts.desktopDecides = true;
    facts.desktop = desktop;
    facts.plugins = std::move(plugins);
    return facts;
}

// The same facts with desktopDecides off, so the order of the plugins settles it. Given "UNKNOWN"
// and Adwaita first, this expects NativeLooking where Qt68 expects Generic.
desktop::DecorationFacts Qt64(const char* desktop, std::vector<std::string> plugins = kQt64Plugins)
{
    desktop::DecorationFacts facts = Qt68(desktop, std::move(plugins));
    facts.desktopDecides = false;
    return facts;
}

// A request counts only if the key is among the plugins found. "bradient" gives ChosenByUser,
// while "material" leaves the result as it would be without a request.
desktop::DecorationFacts Requested(desktop::DecorationFacts facts, const char* key)
{
    facts.requested = key;
    return facts;
}

// Turning decorations off counts as the user's choice of frame, even where there is no plugin at
// all.
desktop::DecorationFacts Disabled(desktop::DecorationFacts facts)
{
    facts.disabled = true;
    return facts;
}

TEST(StartupChoice, TheFrameIsTheOneTheToolkitPicks)
{
    // GNOME has to be one whole name between colons, in capitals: "UBUNTU:GNOME" matches,
    // "GNOME-CLASSIC" and "gnome" do not. Where it matches, Adwaita is taken under either of its
    // keys, even behind another plugin in the list; where it does not, Adwaita is skipped even if
    // nothing else is left.
    const DecorationCase cases[] = {
        {"Qt 6.8 on GNOME takes Adwaita", Qt68("GNOME"), ToolkitFrame::NativeLooking},
        {"Qt 6.8 on Ubuntu's GNOME, one name of several", Qt68("UBUNTU:GNOME"), ToolkitFrame::NativeLooking},
        {"Qt 6.8 on GNOME Flashback, named with GNOME", Qt68("GNOME-FLASHBACK:GNOME"), ToolkitFrame::NativeLooking},
        {"Qt 6.8 with no desktop named (weston) drops Adwaita", Qt68("UNKNOWN"), ToolkitFrame::Generic},
        {"Qt 6.8 on KDE drops Adwaita", Qt68("KDE"), ToolkitFrame::Generic},
        {"Qt 6.8 on a desktop whose one name only begins with GNOME", Qt68("GNOME-CLASSIC"), ToolkitFrame::Generic},
        {"Qt 6.8 on a name that holds GNOME in other letters", Qt68("gnome"), ToolkitFrame::Generic},
        {"Qt 6.8 on GNOME with only the plugin's other key", Qt68("GNOME", {"bradient", "gnome"}),
         ToolkitFrame::NativeLooking},
        {"Qt 6.8 on GNOME without the plugin", Qt68("GNOME", {"bradient"}), ToolkitFrame::Generic},
        {"Qt 6.8 elsewhere with nothing but Adwaita", Qt68("UNKNOWN", {"adwaita", "gnome"}), ToolkitFrame::Generic},
        {"Qt 6.4 on GNOME has only its generic frame", Qt64("GNOME"), ToolkitFrame::Generic},
        {"Qt 6.4 takes the first plugin found, whatever the desktop", Qt64("UNKNOWN", {"adwaita", "bradient"}),
         ToolkitFrame::NativeLooking},
        {"no decoration plugin at all", Qt68("GNOME", {}), ToolkitFrame::Generic},
        {"QT_WAYLAND_DECORATION naming a plugin found", Requested(Qt68("UNKNOWN"), "bradient"),
         ToolkitFrame::ChosenByUser},
        {"QT_WAYLAND_DECORATION naming Adwaita off GNOME", Requested(Qt68("KDE"), "adwaita"),
         ToolkitFrame::ChosenByUser},
        {"QT_WAYLAND_DECORATION naming no plugin found falls back", Requested(Qt68("UNKNOWN"), "material"),
         ToolkitFrame::Generic},
        {"QT_WAYLAND_DECORATION naming no plugin found, on GNOME", Requested(Qt68("GNOME"), "material"),
         ToolkitFrame::NativeLooking},
        {"decorations turned off", Disabled(Qt68("UNKNOWN")), ToolkitFrame::ChosenByUser},
        {"decorations turned off without a plugin", Disabled(Qt64("UNKNOWN", {})), ToolkitFrame::ChosenByUser},
    };
    for (const DecorationCase& c : cases)
        EXPECT_EQ(desktop::FrameTheToolkitDraws(c.facts), c.expected) << c.name;
}

struct DesktopCase {
    const char* name;
    // The variables to set for the row. The test unsets the others it knows of, so the list need
    // not mention them.
    std::vector<Variable> variables;
    // The session file's contents where DESKTOP_SESSION names one; a pipe
    // where null.
    const char* sessionFile;
    const char* expected;
};

TEST(StartupChoice, TheDesktopIsNamedAsTheToolkitNamesIt)
{
    char name[] = "/tmp/startup-sessions.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(name);
    // Kept as named strings because the table stores their c_str pointers, which must stay valid
    // until the loop is done.
    const std::string flashback = (folder / "flashback").string(), xfce = (folder / "xfce").string(),
                      kde = (folder / "kde").string();
    // XDG_CURRENT_DESKTOP comes first, then KDE_FULL_SESSION ahead of DESKTOP_SESSION. Names from
    // the variable are put in capitals, while those from a session file's DesktopNames are kept as
    // written: "ubuntu:GNOME" becomes "UBUNTU:GNOME", but "GNOME-Flashback:GNOME" stays.
    const DesktopCase cases[] = {
        {"XDG_CURRENT_DESKTOP in capitals", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, "", "UBUNTU:GNOME"},
        {"XDG_CURRENT_DESKTOP before the others",
         {{"XDG_CURRENT_DESKTOP", "sway"}, {"KDE_FULL_SESSION", "true"}},
         "",
         "SWAY"},
        {"KDE_FULL_SESSION", {{"KDE_FULL_SESSION", "true"}, {"DESKTOP_SESSION", "gnome"}}, "", "KDE"},
        {"GNOME_DESKTOP_SESSION_ID", {{"GNOME_DESKTOP_SESSION_ID", "this-is-deprecated"}}, "", "GNOME"},
        {"DESKTOP_SESSION=gnome", {{"DESKTOP_SESSION", "gnome"}}, "", "GNOME"},
        {"DESKTOP_SESSION naming a session file",
         {{"DESKTOP_SESSION", flashback.c_str()}},
         "[Desktop Entry]\nDesktopNames=GNOME-Flashback:GNOME\n",
         "GNOME-Flashback:GNOME"},
        {"a session file without names goes by its own name",
         {{"DESKTOP_SESSION", xfce.c_str()}},
         "[Desktop Entry]\nName=Xfce\n",
         "XFCE"},
        {"a session file that is a pipe is not read", {{"DESKTOP_SESSION", kde.c_str()}}, nullptr, "KDE"},
        {"nothing named", {}, "", "UNKNOWN"},
    };
    const char* const all[] = {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                               "DESKTOP_SESSION"};
    for (const DesktopCase& c : cases) {
        // Also clears what the session running the tests has set, which would otherwise win over a
        // row's own variables.
        for (const char* variable : all)
            ::unsetenv(variable);
        for (const Variable& variable : c.variables) {
            Set(variable);
            // Only a DESKTOP_SESSION that is an absolute path stands for a file. The plain name
            // "gnome" gets none and has to be recognised by itself.
            if (std::string(variable.name) == "DESKTOP_SESSION" && variable.value[0] == '/') {
                const std::string file = std::string(variable.value) + ".desktop";
                // mkfifo fails on a name that exists, and removing a file that is not there is no
                // error.
                std::filesystem::remove(file);
                // Opening a pipe to read waits until somebody writes, so a reader that did not
                // check the file's kind would hang here. The expected "KDE" comes from the file's
                // own name.
                if (c.sessionFile)
                    std::ofstream(file) << c.sessionFile;
                else
                    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
            }
        }
        EXPECT_EQ(desktop::ToolkitDesktopNames(), c.expected) << c.name;
    }
    for (const char* variable : all)
        ::unsetenv(variable);
    std::filesystem::remove_all(folder);
}

// How long the compositor lets its first client wait before it answers.
struct LateCase {
    const char* name;
    std::chrono::milliseconds lateBy;
};

TEST(StartupChoice, FrameProbeWaitsForALateCompositor)
{
    // A compositor that has just started, or shares a loaded machine,
    // answers late; one within the deadline is a compositor all the same.
    const LateCase cases[] = {{"150 ms late", 150ms}, {"300 ms late", 300ms}};
    for (const LateCase& c : cases) {
        // Offers xdg-decoration, so the expected ByCompositor needs the complete answer and not
        // merely a connection.
        Compositor compositor({"wl_compositor", "zxdg_decoration_manager_v1"}, nullptr, c.lateBy);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(AskWaylandFrames(4000ms), WaylandFrames::ByCompositor) << c.name;
        // The delay starts when the probe connects, which is after `start`, so an earlier answer
        // would mean that the server was not late and the row had tried nothing.
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.lateBy) << c.name << ": the answer came early";
    }
}

// A server that speaks the protocol's framing but never finishes the round
// trip: it accepts its first client, then sends registry events, one each
// `interval` or without a pause where it is zero, until the client goes.
class DrippingServer {
public:
    // The thread uses socket_, stop_ and connection_, so it is started in the body, when all of
    // them exist.
    explicit DrippingServer(std::chrono::milliseconds interval)
    {
        thread_ = std::thread([this, interval] {
            pollfd client{socket_.fd, POLLIN, 0};
            while (!stop_ && ::poll(&client, 1, 20) == 0) { }
            if (stop_)
                return;
            // Stored in an atomic because the destructor looks at it from the test's thread.
            connection_ = ::accept4(socket_.fd, nullptr, nullptr, SOCK_CLOEXEC);
            // Each event announces a global under a new number, as a registry would. The loop ends
            // when a send fails, which happens once the probe has closed its side.
            for (std::uint32_t name = 1; !stop_ && connection_ >= 0; ++name) {
                if (!SendGlobal(name))
                    break;
                if (interval > 0ms)
                    std::this_thread::sleep_for(interval);
            }
        });
    }
    ~DrippingServer()
    {
        // The shutdown comes before the join, as it wakes a send that is stuck on a full buffer.
        // The close comes after it, so the number cannot be reused for something else while the
        // thread still sends to it.
        stop_ = true;
        if (connection_ >= 0)
            ::shutdown(connection_, SHUT_RDWR);
        thread_.join();
        if (connection_ >= 0)
            ::close(connection_);
    }

private:
    // wl_registry.global (opcode 0) on the client's first new object, the
    // registry it asks for first.
    bool SendGlobal(std::uint32_t name) const
    {
        // The two nulls written out and the one the compiler adds make the array exactly 12 bytes,
        // a whole number of 32-bit words as the protocol requires.
        const char interface[] = "wl_output\0\0"; // 9 bytes and its terminator, padded to 12
        // In words: two of header, the global's name, the string's length, three for the string
        // and one for the version. That makes 8 words, or 32 bytes.
        std::uint32_t message[2 + 1 + 1 + 3 + 1];
        message[0] = 2;
        // The message's size goes in the upper 16 bits and the opcode in the lower: 32 << 16, with
        // opcode 0.
        message[1] = static_cast<std::uint32_t>(sizeof message) << 16;
        message[2] = name;
        // The length counts the terminating null but not the padding, so 9 + 1.
        message[3] = 10;
        std::memcpy(&message[4], interface, 12);
        message[7] = 1;
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
        // whole test program. A message sent in part counts as a failure too, since what followed
        // would be out of step.
        return ::send(connection_, message, sizeof message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof message);
    }

    // Destroyed last, after the thread that polls and accepts on it has been joined.
    Socket socket_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connection_{-1};
    std::thread thread_;
};

struct BoundCase {
    const char* name;
    // Builds the server that never finishes.
    std::function<std::shared_ptr<void>()> server;
};

TEST(StartupChoice, FrameProbeEndsByItsDeadlineWhateverTheServerDoes)
{
    const auto deadline = 300ms;
    // A probe that started its wait afresh with each event would never finish with the first two
    // servers. The third connects at once but answers 1200 ms after the deadline, so a connection
    // by itself must not count as a compositor.
    const BoundCase cases[] = {
        {"sends an event every 20 ms", [] { return std::make_shared<DrippingServer>(20ms); }},
        {"sends events without a pause", [] { return std::make_shared<DrippingServer>(0ms); }},
        {"answers after the deadline",
         [] { return std::make_shared<Compositor>(std::vector<const char*>{"wl_compositor"}, nullptr, 1500ms); }},
    };
    for (const BoundCase& c : cases) {
        // Built before the clock starts and destroyed after the checks, so neither starting the
        // server nor joining its thread counts towards the probe's time.
        const std::shared_ptr<void> server = c.server();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(AskWaylandFrames(deadline), WaylandFrames::NoCompositor) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, deadline - 10ms) << c.name;
        // Far above what the probe itself takes past its deadline (well under
        // a millisecond), for a machine that is loaded.
        EXPECT_LT(took, deadline + 700ms) << c.name;
    }
}
