#!/usr/bin/env bash
# session_bus.sh PROGRAM [KIND...]: where the program looks for the session
# bus, on a virtual X display with a window manager and no bus address in
# the environment. libdbus, which the toolkit's accessibility bridge uses, then
# takes $XDG_RUNTIME_DIR/bus when it is a socket of the user's own, not a
# link to one, and otherwise starts a bus of its own through dbus-launch,
# which outlives the program and leaves its address under ~/.dbus. The
# program must find the bus where libdbus does, and start nothing where
# libdbus would not take what it finds.
#
#   - A session whose bus is only at $XDG_RUNTIME_DIR/bus (a systemd user
#     bus, with no address in the environment): a screen reader reads the
#     window there (screen_reader.py).
#   - A `bus` there that libdbus does not take: a file, a folder, a pipe, a
#     link to the user's live bus, another user's live bus (as `sudo -E`
#     would find the invoking user's; only when run as root): the program
#     opens, is closed with its access key and ends with 0, no process it
#     started runs a program (strace shows no execve but its own), and no
#     ~/.dbus appears.
set -u -o pipefail
source "$(dirname "$0")/../desktop.sh" session-bus
HERE=$(cd "$(dirname "$0")" && pwd)
PROGRAM=${1:?usage: session_bus.sh PROGRAM [KIND...]}
shift
# Only these kinds of `bus` (file, folder, pipe, link, foreign), if named.
ONLY=" $* "
desktop_need strace xdotool dbus-daemon

fail() {
    echo "FAIL: $*"
    exit 1
}

# bus_at PATH: a D-Bus session listening at PATH, ended with the desktop.
BUSES=()
bus_at() {
    local path=$1 log=$DESKTOP_TMP/bus$((${#BUSES[@]} + 1))
    dbus-daemon --session --nofork --address="unix:path=$path" --print-address=3 \
        3>"$log.address" </dev/null >"$log.log" 2>&1 &
    BUSES+=($!)
    desktop_wait_for 10 test -s "$log.address" || { cat "$log.log"; fail "no D-Bus session at $path"; }
}
STARTED=()
desktop_before_end() {
    local pid
    for pid in "${STARTED[@]}" "${BUSES[@]}"; do
        desktop_end_process "$pid"
    done
}

desktop_start_display

# ---------------------------------------------------------------- a user bus

export XDG_RUNTIME_DIR=$DESKTOP_TMP/runtime-user
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
bus_at "$XDG_RUNTIME_DIR/bus"
# The accessibility bus on it, started through the session as on a desktop;
# only the helpers that start it are told the address.
DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus desktop_start_a11y_bus
unset DBUS_SESSION_BUS_ADDRESS
echo "a user bus at \$XDG_RUNTIME_DIR/bus, no address in the environment:"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 /usr/bin/python3 "$HERE/screen_reader.py" "$PROGRAM" ||
    fail "the screen reader could not read the window on the user bus"
USER_BUS=$XDG_RUNTIME_DIR/bus

# ---------------------------------------------------------------- no bus to take

# kind | what stands at $XDG_RUNTIME_DIR/bus
cases=(
    "file|a plain file"
    "folder|a folder"
    "pipe|a named pipe"
    "link|a link to the user's live bus"
)
if [[ $(id -u) == 0 ]]; then
    cases+=("foreign|another user's live bus")
else
    echo "(another user's bus is only tried as root, which can give a socket away)"
fi

# make_bus KIND PATH
make_bus() {
    case $1 in
        file) echo "not a bus" >"$2" ;;
        folder) mkdir "$2" ;;
        pipe) mkfifo "$2" ;;
        link) ln -s "$USER_BUS" "$2" ;;
        foreign)
            bus_at "$2"
            chown 65534:65534 "$2"
            ;;
    esac
}

for case in "${cases[@]}"; do
    IFS='|' read -r kind what <<<"$case"
    [[ $ONLY == "  " || $ONLY == *" $kind "* ]] || continue
    echo "$what at \$XDG_RUNTIME_DIR/bus:"
    export XDG_RUNTIME_DIR=$DESKTOP_TMP/runtime-$kind HOME=$DESKTOP_TMP/home-$kind
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR" "$HOME"
    make_bus "$kind" "$XDG_RUNTIME_DIR/bus"
    trace=$DESKTOP_TMP/trace-$kind.log
    # strace -D keeps the program as the process started here, so that its
    # exit code comes back, and follows whatever it starts. LeakSanitizer
    # cannot work under a tracer and would end a sanitized build at exit, so
    # it is off there; the rest of the suite checks the freeing.
    QT_QPA_PLATFORM=xcb ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        strace -D -f -qq -e trace=execve -e signal=none -o "$trace" "$PROGRAM" &
    pid=$!
    STARTED+=("$pid")
    window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
    [[ -n $window ]] || fail "$what: the window did not open within 15 s"
    # The access key of 閉じる(C) closes the window.
    xdotool windowactivate --sync "$window" key --clearmodifiers c ||
        fail "$what: the close key could not be sent"
    timeout 10 tail --pid="$pid" -f /dev/null
    # Every program that ran: the first is the program itself. Whatever it
    # started is ended with the desktop, by its id.
    started=$(awk '/ execve\(/ && $1 != first { if (!first) { first = $1; next } print }' "$trace")
    STARTED+=($(awk '/ execve\(/ { print $1 }' "$trace" | sort -u))
    [[ -z $started ]] || fail "$what: the program started other programs:"$'\n'"$started"
    kill -0 "$pid" 2>/dev/null && fail "$what: the program still runs 10 s after its close key"
    code=0
    wait "$pid" || code=$?
    ((code == 0)) || fail "$what: the program ended with exit code $code"
    [[ ! -e $HOME/.dbus ]] || fail "$what: a bus's address was left in ~/.dbus: $(find "$HOME/.dbus")"
    echo "  started nothing, left no ~/.dbus, closed with 0"
done
echo "PASS"
