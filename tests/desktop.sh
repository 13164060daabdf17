# The virtual desktop that the tests and the benchmarks run the program on,
# written once. A script sources it with a short name of its own, which names
# its scratch folder and its messages:
#
#     source tests/desktop.sh NAME
#
# Sourcing it makes the scratch folder DESKTOP_TMP and clears everything of
# the caller's desktop from the environment; then the script starts what it
# needs:
#
#   desktop_start_display [SIZE]  Xvfb and openbox (DISPLAY, XAUTHORITY); with
#                                 DESKTOP_KEYS=unsettled set before, for a
#                                 test that types nothing, without settling
#                                 the keyboard for typing
#   desktop_start_bus             a private D-Bus session (DBUS_SESSION_BUS_ADDRESS)
#   desktop_start_a11y_bus        the accessibility bus on that session
#
# The exit trap ends all of it and removes the folder, also when a script
# fails half-way. A script that starts processes of its own defines
# desktop_before_end, which the trap runs first, while the desktop is still
# there. A failure to start is reported by desktop_fail, which prints the
# reason and exits with code 1; a script with a way of failing of its own
# defines desktop_fail anew.
#
#   desktop_run COMMAND...        the test itself, ended first by the trap
#
# Every way a script ends says so on one line: a test run by desktop_run
# with its exit code or the signal that ended it, a script ended by a
# signal with that signal, a failure to start with its reason.

set -u -o pipefail

DESKTOP_NAME=${1:?usage: source desktop.sh NAME}
DESKTOP_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DESKTOP_TMP=$(mktemp -d "${TMPDIR:-/tmp}/bouncing-ball-$DESKTOP_NAME.XXXXXX") || exit 1
DESKTOP_XVFB_PID=""
DESKTOP_WM_PID=""
DESKTOP_BUS_PID=""
DESKTOP_TEST_PID=""

desktop_fail() {
    echo "$DESKTOP_NAME: $*" >&2
    exit 1
}

# desktop_end_process PID: stops one process: politely first, then for sure.
desktop_end_process() {
    local pid=$1
    [[ -n $pid ]] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    # Looked at every 10 ms for 2.5 s: every test ends three or four of
    # these, most of them at once.
    local i
    for i in $(seq 250); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

# The processes go in the reverse order of their start, so that none of them
# sees the display or the bus vanish under it while it is still in use.
desktop_end() {
    # A second signal must not cut the clean-up short and leave the display
    # or the buses behind.
    trap '' INT TERM HUP
    desktop_end_process "$DESKTOP_TEST_PID"
    if declare -F desktop_before_end >/dev/null; then
        desktop_before_end
    fi
    desktop_end_process "$DESKTOP_BUS_PID"
    desktop_end_process "$DESKTOP_WM_PID"
    desktop_end_process "$DESKTOP_XVFB_PID"
    rm -rf "$DESKTOP_TMP"
}
trap desktop_end EXIT

# A signal from outside (ctest's user pressing Ctrl-C, a CI job cancelled)
# ends the script at once, through the exit trap, with a line saying so and
# the shell's code for that signal. A test running in the foreground would
# hold the trap back until it ended by itself, which is why desktop_run
# runs it in the background.
desktop_signalled() {
    echo "$DESKTOP_NAME: ended by SIG$1 from outside${DESKTOP_TEST_PID:+, with the test still running}" >&2
    exit $((128 + $(kill -l "$1")))
}
trap 'desktop_signalled INT' INT
trap 'desktop_signalled TERM' TERM
trap 'desktop_signalled HUP' HUP

# desktop_how_ended CODE: how a process that exited with CODE, as the shell
# tells it, ended, in a few words.
desktop_how_ended() {
    local code=$1
    if ((code == 0)); then
        echo "passed (exit code 0)"
    elif ((code == 77)); then
        echo "was skipped (exit code 77)"
    elif ((code == 126 || code == 127)); then
        echo "could not be started (exit code $code)"
    elif ((code > 128 && code < 128 + 65)); then
        local signal
        signal=$(kill -l $((code - 128)) 2>/dev/null) || signal=$((code - 128))
        case $signal in
        KILL) echo "was killed by SIGKILL (exit code $code): the kernel's out-of-memory killer, or kill -9" ;;
        *) echo "was ended by signal SIG$signal (exit code $code)" ;;
        esac
    else
        echo "failed (exit code $code)"
    fi
}

# desktop_run COMMAND...: runs COMMAND, the test, as a child of this shell
# and waits for it; prints one line saying how it ended, and returns its exit
# code. In the background and waited for, so that a signal to this shell
# runs its trap at once, and the trap ends the test before anything else. A
# test may end the X server on purpose; the shell's own report of that on
# its error output is no news, and the line here replaces the shell's
# report of the test's own end.
desktop_run() {
    "$@" &
    DESKTOP_TEST_PID=$!
    wait "$DESKTOP_TEST_PID" 2>/dev/null
    local code=$?
    DESKTOP_TEST_PID=""
    echo "$DESKTOP_NAME: the test $(desktop_how_ended "$code")" >&2
    return "$code"
}

# Nothing of the caller's desktop may leak in: no display, no session bus or
# accessibility bus, no toolkit platform, theme, scaling or accessibility
# choice, no desktop whose settings the toolkit would follow, and no user
# settings of Qt, openbox or fontconfig, since the home and the XDG folders
# are fresh ones in the scratch folder.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION \
    SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS \
    QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
    QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_LINUX_ACCESSIBILITY_ALWAYS_ON
export HOME="$DESKTOP_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$DESKTOP_TMP/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# desktop_wait_for SECONDS COMMAND...: runs COMMAND every 10 ms until it
# succeeds; fails after SECONDS. Starting up is waited for as a condition,
# never for a fixed time that may be too short on a loaded machine. Each
# test starts a desktop of its own, so every test pays for the time between
# the condition coming true and the next look: looks 10 ms apart cost a few
# more short processes, and save a tenth of a second a test.
desktop_wait_for() {
    local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
    shift
    until "$@"; do
        ((${EPOCHREALTIME/./} < deadline)) || return 1
        sleep 0.01
    done
}

desktop_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || desktop_fail "the virtual desktop needs '$tool', which is not installed"
    done
}

# ---------------------------------------------------------------- display

# Read by the shell itself, since it is looked at every few milliseconds.
desktop_display_ready() {
    local number
    read -r number 2>/dev/null <"$DESKTOP_TMP/display" && [[ $number =~ ^[0-9]+$ ]]
}
desktop_wm_ready() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ $check == *"window id # "* ]] || return 1
    # The property is only trustworthy when the window it names exists and
    # names itself: a stale one could be left by a window manager that died.
    xprop -id "${check##* }" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# desktop_start_display [SIZE]: starts Xvfb with a screen of SIZE (1024x768x24
# unless told) on a display number it picks itself, so that parallel runs
# never collide, with an access cookie of its own, so that no other client on
# the machine can reach it; then openbox with the settings in
# e2e/openbox-rc.xml, so that neither a user's nor the system's own settings
# change how windows are placed, focused and framed. A display that was ended
# can be followed by a new one.
desktop_start_display() {
    local size=${1:-1024x768x24} cookie
    desktop_need Xvfb xauth mcookie openbox xprop
    # The number and the cookies of a display that was ended before must not
    # be mistaken for the new one's.
    rm -f "$DESKTOP_TMP/display" "$DESKTOP_TMP/server.auth" "$DESKTOP_TMP/client.auth"
    cookie=$(mcookie) || desktop_fail "mcookie could not make an access cookie"
    # The server takes every cookie in its file, whatever display it is
    # listed for; the client's entry follows once the number is known.
    xauth -q -f "$DESKTOP_TMP/server.auth" add :0 . "$cookie" 2>/dev/null ||
        desktop_fail "xauth could not write the server's cookie file"
    # -noreset: the server must not reset when a short-lived client such as
    # xprop disconnects while openbox is still starting.
    Xvfb -displayfd 3 -auth "$DESKTOP_TMP/server.auth" -screen 0 "$size" -nolisten tcp -noreset \
        3>"$DESKTOP_TMP/display" </dev/null >"$DESKTOP_TMP/xvfb.log" 2>&1 &
    DESKTOP_XVFB_PID=$!
    if ! desktop_wait_for 20 desktop_display_ready; then
        cat "$DESKTOP_TMP/xvfb.log" >&2
        desktop_fail "Xvfb did not report a display within 20 s"
    fi
    export DISPLAY=":$(cat "$DESKTOP_TMP/display")"
    export XAUTHORITY="$DESKTOP_TMP/client.auth"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" 2>/dev/null ||
        desktop_fail "xauth could not write the client's cookie file"
    xprop -root >/dev/null 2>&1 || desktop_fail "cannot connect to the new display $DISPLAY"

    openbox --config-file "$DESKTOP_HERE/e2e/openbox-rc.xml" </dev/null >"$DESKTOP_TMP/openbox.log" 2>&1 &
    DESKTOP_WM_PID=$!
    if ! desktop_wait_for 20 desktop_wm_ready; then
        cat "$DESKTOP_TMP/openbox.log" >&2
        desktop_fail "openbox did not take over display $DISPLAY within 20 s"
    fi
    # The first key that a test types would otherwise make openbox take its
    # key bindings anew just then; see the script. A test that types
    # nothing is spared the wait, and the harness refuses its keys.
    [[ ${DESKTOP_KEYS:-} == unsettled ]] && return 0
    /usr/bin/python3 "$DESKTOP_HERE/support/settle_keyboard.py" ||
        desktop_fail "the keyboard of display $DISPLAY did not settle"
}

# ---------------------------------------------------------------- buses

# desktop_start_bus: a private D-Bus session, as a desktop has one from its
# login on. Its socket lies in the scratch folder, so that no client from
# elsewhere on the machine finds it, and it goes with the folder.
#
# The bus knows only the one service that a test's desktop provides, the
# accessibility bus. The machine's own service files are not read: a
# question of the program's would start a real portal or desktop service
# of the machine's, which would outlive the test. The limits are those of
# Debian's session.conf, far above libdbus's defaults, as on a login's bus.
desktop_start_bus() {
    desktop_need dbus-daemon
    mkdir -p "$DESKTOP_TMP/bus-services"
    printf '[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/libexec/at-spi-bus-launcher\n' \
        >"$DESKTOP_TMP/bus-services/org.a11y.Bus.service"
    cat >"$DESKTOP_TMP/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$DESKTOP_TMP/session-bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$DESKTOP_TMP/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
EOF
    dbus-daemon --config-file="$DESKTOP_TMP/session-bus.conf" --nofork --print-address=3 \
        3>"$DESKTOP_TMP/session-bus.address" </dev/null >"$DESKTOP_TMP/session-bus.log" 2>&1 &
    DESKTOP_BUS_PID=$!
    if ! desktop_wait_for 10 test -s "$DESKTOP_TMP/session-bus.address"; then
        cat "$DESKTOP_TMP/session-bus.log" >&2
        desktop_fail "the D-Bus session did not report its address within 10 s"
    fi
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$DESKTOP_TMP/session-bus.address")
    export DBUS_SESSION_BUS_ADDRESS
}

# desktop_start_a11y_bus: the accessibility bus on the session, through which
# a screen reader reads the programs' windows. The toolkit only joins a bus
# that is already there when a program starts, so this comes before the
# program. Start the display first: the bus's launcher announces the bus on
# the display's root window too.
desktop_start_a11y_bus() {
    desktop_need dbus-send dbus-update-activation-environment
    [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || desktop_fail "the accessibility bus needs a D-Bus session to run on"
    # The services that the session starts on demand, the accessibility bus
    # among them, get the desktop as it is now: a session started before the
    # display knows nothing of it.
    local name names=()
    for name in HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME DISPLAY XAUTHORITY WAYLAND_DISPLAY; do
        [[ -v $name ]] && names+=("$name")
    done
    dbus-update-activation-environment "${names[@]}" 2>"$DESKTOP_TMP/activation.log" || {
        cat "$DESKTOP_TMP/activation.log" >&2
        desktop_fail "the D-Bus session did not take the desktop's environment"
    }
    # Asking for the accessibility bus's address starts the bus.
    dbus-send --session --print-reply --reply-timeout=20000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>"$DESKTOP_TMP/a11y-bus.log" || {
        cat "$DESKTOP_TMP/a11y-bus.log" >&2
        desktop_fail "the accessibility bus did not start on the D-Bus session"
    }
}
