#pragma once

// Whether the session bus that libdbus would connect to is there and lets
// the program log in, asked before anything of the toolkit touches it; and
// the same of the accessibility bus that the environment names.

#include "desktop/TimedSocket.h"

#include <memory>
#include <string>

namespace desktop {

enum class SessionBus {
    // There is no bus to reach: no address and no socket of the user's (where
    // libdbus would start one of its own through dbus-launch), or an address
    // none of whose entries can be connected to.
    Missing,
    // An address or socket leads to a server that did not finish the login
    // (connect, authentication, the bus's Hello) in time: the toolkit's
    // connection would hang on it.
    Silent,
    // A server is there but ended the login at once: it rejected every way
    // of authenticating, or closed, or answered Hello with an error.
    Refused,
    // The program logged in on the bus.
    Answers,
    // The address names a way of reaching the bus that cannot be tried
    // without doing what it says (autolaunch:, unixexec:, systemd:,
    // launchd:); it is left to libdbus as given.
    Untried,
};

// The service on the session bus that hands out the accessibility bus's
// address (org.a11y.Bus), asked right after the login where
// AT_SPI_BUS_ADDRESS names no accessibility bus. Where it has an owner, the
// toolkit's accessibility bridge asks that owner, as it starts and before
// the window opens, whether a screen reader is on, each question waiting
// libdbus's 25 s on an owner that does not answer.
enum class AccessibilityService {
    // Not asked (AT_SPI_BUS_ADDRESS names the bus, or there was no login), or
    // asked too late in the deadline to be judged.
    NotAsked,
    // Nobody owns the name: the bridge only watches for one.
    Absent,
    Answers,
    // Its owner, or the bus about it, did not answer in time.
    Silent,
};

struct SessionBusAnswer {
    SessionBus bus = SessionBus::Missing;
    // What went wrong, in a few words, where the bus refused the login.
    std::string detail;
    AccessibilityService accessibilityService = AccessibilityService::NotAsked;
    // Where the service's owner says a screen reader is on, the toolkit's
    // bridge asks it for the accessibility bus's address once the window is
    // up, and connects and logs in there while the window waits, as long as
    // libdbus lets it. The same login at that address, asked after the
    // owner's status: Missing where it was not asked (no screen reader on,
    // no address handed out) or asked too late in the deadline to be judged.
    SessionBus handedBus = SessionBus::Missing;
    std::string handedDetail{};
};

// What of an address may be tried: its entries up to the first one that
// would run or start something, joined as libdbus reads them, and whether
// such an entry follows (which libdbus would take where none before it
// connects). Plain value code.
struct BusPlan {
    std::string tryable;
    bool untriedRest = false;
};
BusPlan PlanBusAddress(const std::string& address);

// The runtime folder's socket as an address entry, its path escaped as
// D-Bus addresses escape values.
std::string RuntimeBusAddress(const std::string& socketPath);

// The question to the session bus, put at once on a thread of its own, so
// that the rest of the start goes on while the bus answers. Where libdbus
// looks: DBUS_SESSION_BUS_ADDRESS, or else the socket $XDG_RUNTIME_DIR/bus,
// which libdbus takes only when it is itself a socket (not a link to one)
// and belongs to the user the program runs as. The thread logs in with
// libdbus as the toolkit's connection will: whatever would hang there hangs
// on the thread, which is then left to it. It holds none of libdbus's
// global locks while it waits, so that a bus that hangs on the question
// keeps no other connection of the process from its own login.
class SessionBusQuestion {
public:
    SessionBusQuestion();
    // The same question to the bus at `address`, its entries tried as
    // libdbus tries them: the accessibility bus that AT_SPI_BUS_ADDRESS
    // names (AccessibilityBusAddress). Missing where it is empty.
    explicit SessionBusQuestion(const std::string& address);
    SessionBusQuestion(const SessionBusQuestion&) = delete;
    SessionBusQuestion& operator=(const SessionBusQuestion&) = delete;

    // Waits for the thread's answer until `end` at most; a login not done
    // by then is taken for a silent bus, and a question to the
    // accessibility service that has waited 2 s by then for a silent
    // service. Once only.
    SessionBusAnswer Answer(Clock::time_point end);

    // What the thread hands over; shared, since a thread still waiting on a
    // silent bus outlives the question.
    struct Report;

private:
    void Ask(const std::string& address);

    SessionBusAnswer settled_;
    bool untriedRest_ = false;
    // The accessibility service is asked after the login.
    bool askService_ = false;
    std::shared_ptr<Report> report_;
};

// The question asked and answered within `deadline`.
SessionBusAnswer AskSessionBus(std::chrono::milliseconds deadline);

// The accessibility bus that AT_SPI_BUS_ADDRESS names; empty where it is
// unset or empty. The toolkit's accessibility bridge takes it over every
// other way of finding that bus, and connects to it and logs in as it
// starts, before the window can open, waiting as long as libdbus lets it;
// GTK's bridge, below the GTK platform theme, takes it first too.
std::string AccessibilityBusAddress();

// The question to the accessibility bus, asked and answered within
// `deadline`.
SessionBusAnswer AskAccessibilityBus(std::chrono::milliseconds deadline);

} // namespace desktop
