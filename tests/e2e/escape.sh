#!/bin/bash
# Escape does nothing, whichever button has the focus and whether the ball
# stands or runs: the window stays open and the ball keeps its state.
source "$(dirname "$0")/harness.sh" "$@"

# where the focus is | the ball's state | keys that get there first
cases=(
    "Start|stopped|"
    "close button|stopped|Tab"
    "Stop|running|Tab Tab"
)

window_open() {
    ! e2e_app_exited && xwininfo -id "$WIN" 2>/dev/null | grep -q 'Map State: IsViewable'
}

e2e_start_display
for case in "${cases[@]}"; do
    IFS='|' read -r focus state keys <<<"$case"
    e2e_start_app
    if [[ $state == running ]]; then
        e2e_click $START_BUTTON
        e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "$focus, $state: the ball did not move after Start"
    fi
    [[ -z $keys ]] || e2e_key $keys
    e2e_key Escape
    # Half a second is long enough for a close or a button press to show.
    sleep 0.5
    window_open || e2e_fail "$focus, $state: Escape closed the window (exit code $(e2e_app_rc 2>/dev/null))"
    if [[ $state == running ]]; then
        e2e_ball_now
        e2e_wait_for 5 e2e_ball_moved_from "$BOX" || e2e_fail "$focus, $state: the ball stopped after Escape"
    else
        e2e_ball_now
        [[ $BOX == "$START_BOX" ]] || e2e_fail "$focus, $state: the ball moved after Escape, to $BOX"
    fi
    e2e_log "$focus, $state: Escape changed nothing"
    e2e_stop_app
done

e2e_pass
