#!/bin/bash
# When the X server goes away under it, the program ends within 5 s by
# itself, with an exit code, not a crash: no signal ends it (an abort or a
# segmentation fault there would leave a core dump), and it does not hang on
# a connection that is gone. Whether the server is asked to end or killed
# outright, the ball running or standing, makes no difference.
source "$(dirname "$0")/helpers.sh" "$@"

# the signal Xvfb gets | the ball's state at that moment
cases=(
    "TERM|running"
    "TERM|stopped"
    "KILL|running"
)

for case in "${cases[@]}"; do
    IFS='|' read -r signal state <<<"$case"
    # A display of its own for each case.
    e2e_start_display
    e2e_start_app
    if [[ $state == running ]]; then
        e2e_click $START_BUTTON
        e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "$signal, $state: the ball did not move within 5 s of Start"
    fi

    kill "-$signal" "$DESKTOP_XVFB_PID" || e2e_fail "$signal, $state: could not signal Xvfb"
    gone_at=$(e2e_now_ms)
    # The shell would report the killed server on its error output.
    { wait "$DESKTOP_XVFB_PID"; } 2>/dev/null
    DESKTOP_XVFB_PID=""
    # Nothing may look at the display that is gone, not even the harness's
    # failure screenshot.
    unset DISPLAY

    rc=$(e2e_wait_exit 5) ||
        e2e_fail "$signal, $state: the program still runs 5 s after the X server went away"
    took=$(($(e2e_now_ms) - gone_at))
    said=$(grep -v '^$' "$E2E_TMP/app$E2E_APP_RUN.log" | tail -n 1)
    if ((rc > 128)); then
        e2e_fail "$signal, $state: the program was ended by signal SIG$(kill -l $((rc - 128))) (exit code $rc)" \
            "after the X server went away"
    fi
    e2e_log "$signal, $state: exit code $rc within $took ms; it said: ${said:-nothing}"

    e2e_stop_app
    desktop_end_process "$DESKTOP_WM_PID"
    DESKTOP_WM_PID=""
done

e2e_pass
