#!/bin/bash
# The program writes no file and uses no network. It runs under strace inside
# a D-Bus session as on a desktop, where it joins the session bus, while it
# opens, runs the ball, changes the colour and the speed and is closed; the
# trace must show no file opened for writing, created, truncated, renamed,
# removed or made outside the paths that belong to the platform, and no
# AF_INET or AF_INET6 socket. Unix sockets, to the X display and the buses,
# are expected. Once as on a plain desktop, once with a screen reader about,
# when the toolkit also joins the accessibility bus and registers the window,
# and once with no session bus and no runtime directory at all. No process
# that the program starts may outlive it.
REL_SESSION_BUS=yes
source "$(dirname "$0")/helpers.sh" "$@"

command -v strace >/dev/null || e2e_fail "this check needs strace, which is not installed"

# Started over ssh -X, on a bare X session or in a container with a
# forwarded display there is no session bus and no runtime directory: then
# the program must not start one (libdbus would, through dbus-launch) nor
# connect to any bus, and it gets a home of its own that must stay empty.
BARE_HOME="$E2E_TMP/bare-home"
mkdir -p "$BARE_HOME" && chmod 700 "$BARE_HOME"
BARE="-E DBUS_SESSION_BUS_ADDRESS -E XDG_RUNTIME_DIR -E XDG_CONFIG_HOME -E XDG_CACHE_HOME -E XDG_DATA_HOME"
BARE+=" -E HOME=$BARE_HOME"

# where it runs | what the environment adds or takes away | the bus it joins
cases=(
    "desktop||session"
    "desktop with a screen reader|-E QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1|session"
    "bare X session with no bus and no runtime directory|$BARE|none"
)

# The platform's own paths, which the toolkit and the libraries below it may
# write on their own account, not the program's:
# - the toolkit's runtime directory, XDG_RUNTIME_DIR, which it makes when it
#   is missing (and otherwise tries to, and finds it there);
# - fontconfig's cache in XDG_CACHE_HOME, which fontconfig writes when the
#   system's font cache is older than the fonts.
PLATFORM_PATHS=("$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME/fontconfig")
# With no runtime directory named, the toolkit makes one of its own while it
# starts (and says so on stderr), to look for a sandbox's marker file in it;
# fontconfig's cache then lies in the bare home.
BARE_PLATFORM_PATHS=("${TMPDIR:-/tmp}/runtime-$(id -un)" "$BARE_HOME/.cache/fontconfig")

TRACED="open,openat,openat2,creat,socket,connect,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,truncate,ftruncate"
TRACED+=",clone,clone3,fork,vfork"
PROGRAM=$E2E_PROGRAM
# strace -D keeps the program as the process it starts, and the tracer a
# detached grandchild, so the harness finds the program's window by its
# process id and gets its exit code as with no tracer. -y names the file
# behind each descriptor, for ftruncate and for paths relative to one.
E2E_PROGRAM=$(command -v strace)
# LeakSanitizer cannot work under a tracer and would end a sanitized build
# with an error at exit; leaks are checked by every other test, so here the
# sanitized program skips that check.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

trace_done() { grep -Eq "^$1 +[+]{3} " "$2"; }
# The pure red pixels in the field, of which a red ball, whole or cut off by
# the edge, shows a hundred and more, and nothing else shows any.
red_in_field() {
    convert "$1" -crop "${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}" +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 | awk '$1 == 255 && $2 == 0 && $3 == 0 { n++ } END { print n + 0 }'
}

e2e_start_display
rel_desktop_bus
for case in "${cases[@]}"; do
    IFS='|' read -r where env bus <<<"$case"
    log="$E2E_TMP/trace$((E2E_APP_RUN + 1)).log"
    # shellcheck disable=SC2086 # the environment options are words of their own
    e2e_start_app -D -f -y -e trace="$TRACED" $env -o "$log" "$PROGRAM"

    e2e_click $START_BUTTON
    e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "$where: the ball did not move within 5 s of Start"
    digest=$(e2e_label_digest)
    e2e_click 361 256 # the scroll bar's right arrow: speed 11
    e2e_wait_for 5 e2e_label_changed_from "$digest" || e2e_fail "$where: the speed's label did not change"
    e2e_click $(colour_item_centre 0)
    e2e_click $STOP_BUTTON
    e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "$where: the ball still moves after Stop"
    red=$(red_in_field "$E2E_TMP/ball.ppm")
    ((red >= 100)) || e2e_fail "$where: the ball did not turn red (only $red red pixels in the field)"
    pid=$E2E_APP_PID
    e2e_click $CLOSE_BUTTON
    rc=$(e2e_wait_exit 10) || e2e_fail "$where: the program still runs 10 s after Close"
    [[ $rc == 0 ]] || e2e_fail "$where: the program ended with exit code $rc, not 0"
    # The tracer writes the program's end last, a moment after it.
    e2e_wait_for 10 trace_done "$pid" "$log" || e2e_fail "$where: the trace did not end within 10 s of the program"

    e2e_log "$where:"
    if [[ $bus == none ]]; then
        report=$(/usr/bin/python3 "$REL_HERE/trace_check.py" "$log" none "${BARE_PLATFORM_PATHS[@]}")
    else
        report=$(/usr/bin/python3 "$REL_HERE/trace_check.py" "$log" "$DBUS_SESSION_BUS_ADDRESS" "${PLATFORM_PATHS[@]}")
    fi
    checked=$?
    sed 's/^/    /' <<<"$report"
    ((checked == 0)) || e2e_fail "$where: see the trace's account above"
    if [[ $bus == none ]]; then
        left=$(find "$BARE_HOME" -mindepth 1 -not -path "$BARE_HOME/.cache" -not -path "$BARE_HOME/.cache/fontconfig*")
        [[ -z $left ]] || e2e_fail "$where: the program left files in its home: $left"
    fi
done

e2e_pass
