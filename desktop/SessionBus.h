#pragma once

// Whether the session bus that libdbus would connect to is there and
// answers, asked before anything of the toolkit touches it.

#include <chrono>
#include <string>

namespace desktop {

enum class SessionBus {
    // There is no bus to reach: no address and no socket of the user's (where
    // libdbus would start one of its own through dbus-launch), or an address
    // none of whose entries can be connected to.
    Missing,
    // An address or socket leads to a bus that did not complete the
    // authentication handshake in time: connecting would hang.
    Silent,
    // The bus completed the handshake.
    Answers,
    // The address names a way of reaching the bus that cannot be tried
    // without doing what it says (autolaunch:, systemd:, launchd:, ...);
    // it is left to libdbus as given.
    Untried,
};

// Where libdbus looks: DBUS_SESSION_BUS_ADDRESS, each of its entries in
// turn, or else the socket $XDG_RUNTIME_DIR/bus, which libdbus takes only
// when it is itself a socket (not a link to one) and belongs to the user the
// program runs as. Every connect and the handshake together stay within
// `deadline`.
SessionBus AskSessionBus(std::chrono::milliseconds deadline);

// One entry of a D-Bus address as libdbus reads it ("unix:path=/run/bus"),
// with its values unescaped; `transport` is empty where it is malformed.
struct BusAddress {
    std::string transport, path, abstract, host, port;
    bool runtime = false;
};
BusAddress ParseBusAddress(const std::string& entry);

} // namespace desktop
