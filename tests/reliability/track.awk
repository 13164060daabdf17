# The search behind rel_track (see helpers.sh), run after the harness's
# motion.awk with anchor, size and the stored place as further variables.
# Each input line is a run "SPEED|L T R B|MIN|MAX"; prints "TICKS LEFT TOP"
# for every state that fits the whole sequence.

!started {
    # The outline is read by now. The visible part lies inside the ball, so
    # its corner is at most a ball size left of or above the visible right
    # or bottom edge.
    started = 1
    split(anchor, a, " ")
    for (px = a[3] - size + 1; px <= a[1]; px++)
        for (py = a[4] - size + 1; py <= a[2]; py++)
            if (shown(px, py) == anchor)
                for (i = -1; i <= 1; i += 2)
                    for (j = -1; j <= 1; j += 2)
                        state[px " " py " " i " " j] = 1
}
{
    split($0, run, "|")
    delete next_state
    delete last_ticks
    for (s in state) {
        split(s, v, " "); x = v[1]; y = v[2]; dx = v[3]; dy = v[4]
        for (t = 0; t <= run[4]; t++) {
            if (t >= run[3] && shown(x, y) == run[2]) {
                k = x " " y " " dx " " dy
                next_state[k] = 1
                last_ticks[k] = (k in last_ticks ? last_ticks[k] " " : "") t
            }
            tick(run[1])
        }
    }
    delete state
    for (s in next_state) state[s] = 1
}
END {
    for (s in state) {
        split(s, v, " ")
        n_t = split(last_ticks[s], ts, " ")
        for (i = 1; i <= n_t; i++) print ts[i], v[1], v[2]
    }
}
