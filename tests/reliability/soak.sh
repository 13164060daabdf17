#!/bin/bash
# A long run at top speed: the speed set to 100 from the keyboard, the ball
# started, and the program left running for SECONDS (second argument). Its
# resident memory, read from the kernel after a warm-up and again at the end,
# must grow by at most 1 %, and every ball seen on the screenshots taken
# twice a second must lie on the motion path at speed 100. At the end the
# close button still ends the program with exit code 0.
source "$(dirname "$0")/helpers.sh" "$@"

SECONDS_TO_RUN=${2:?usage: $0 PATH-TO-bouncing-ball SECONDS}
WARM_UP_S=5
((SECONDS_TO_RUN > WARM_UP_S)) || e2e_fail "a soak needs more than the $WARM_UP_S s of warm-up"

OFF_PATH_SHOT="$PWD/soak-off-path.ppm"
rm -f "$OFF_PATH_SHOT"

e2e_start_display
e2e_start_app
rel_path_boxes 100 >"$E2E_TMP/path100.txt"

# Start has the focus; four Tabs reach the bar (close button, Stop, the
# colour item, the bar), where End sets 100; one more goes round to Start.
before=$(e2e_label_digest)
e2e_key Tab Tab Tab Tab End
e2e_wait_for 5 e2e_label_changed_from "$before" || e2e_fail "End on the speed bar did not change the speed's label"
e2e_key Tab space
started=$(e2e_now_ms)
e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "Space on Start did not set the ball moving"
e2e_log "speed 100, running; soaking for $SECONDS_TO_RUN s"

samples=0 off_path=0 first_off=""
rss_start="" rss_peak=0
declare -A visible=()
end=$((started + SECONDS_TO_RUN * 1000))
next=$started
while (($(e2e_now_ms) < end)); do
    now=$(e2e_now_ms)
    if [[ -z $rss_start ]] && ((now - started >= WARM_UP_S * 1000)); then
        rss_start=$(rel_pid_rss_kb "$E2E_APP_PID")
        [[ -n $rss_start ]] || e2e_fail "cannot read the program's resident memory"
        e2e_log "after ${WARM_UP_S} s of warm-up the resident memory is $rss_start KiB"
    fi
    e2e_ball_now
    samples=$((samples + 1))
    if ! grep -qxF "$BOX" "$E2E_TMP/path100.txt"; then
        off_path=$((off_path + 1))
        if [[ -z $first_off ]]; then
            first_off="$BOX at $(((now - started) / 1000)) s"
            cp "$E2E_TMP/ball.ppm" "$OFF_PATH_SHOT" 2>/dev/null
        fi
    fi
    [[ $BOX == none ]] || visible[$BOX]=1
    rss=$(rel_pid_rss_kb "$E2E_APP_PID")
    ((${rss:-0} > rss_peak)) && rss_peak=$rss
    # Every half second on the dot, however long the look took.
    next=$((next + 500))
    now=$(e2e_now_ms)
    ((next > now)) && sleep "$(printf '0.%03d' $((next - now)))"
    ((next < now)) && next=$now
done
rss_end=$(rel_pid_rss_kb "$E2E_APP_PID")
[[ -n $rss_end ]] || e2e_fail "cannot read the program's resident memory at the end"
e2e_app_exited && e2e_fail "the program ended during the soak (exit code $(e2e_app_rc))"

growth=$(awk -v a="$rss_start" -v b="$rss_end" 'BEGIN { printf "%+.2f", (b - a) * 100 / a }')
e2e_log "$samples looks, ${#visible[@]} different places of the ball seen, $off_path off its path"
e2e_log "resident memory: $rss_start KiB after warm-up, $rss_end KiB at the end (peak $rss_peak KiB): $growth %"

((off_path == 0)) || e2e_fail "$off_path of $samples looks saw the ball off its path at speed 100, first $first_off"
# Moving at 100 the ball shows at four places in the field and is out of
# sight at the others; a ball that stands or is not drawn shows fewer.
((${#visible[@]} >= 3)) || e2e_fail "in $samples looks the ball was seen at only ${#visible[@]} places: it does not move"
# AddressSanitizer keeps freed memory in quarantine, so a sanitized build's
# resident memory grows however well the program frees; there the soak checks
# the path only, and LeakSanitizer checks the freeing at exit.
if ldd "$E2E_PROGRAM" 2>/dev/null | grep libasan >/dev/null; then
    e2e_log "a sanitized build: its resident memory says nothing of leaks, so it is not judged"
else
    ((rss_end * 100 <= rss_start * 101)) ||
        e2e_fail "the resident memory grew from $rss_start KiB to $rss_end KiB, more than 1 %"
fi

e2e_click $CLOSE_BUTTON
rc=$(e2e_wait_exit 10) || e2e_fail "the program still runs 10 s after Close"
[[ $rc == 0 ]] || e2e_fail "after the soak the program ended with exit code $rc, not 0"
e2e_pass
