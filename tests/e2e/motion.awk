# The motion rule and the clipped outline box, for the awk programs that
# follow the ball along its path: run with `awk -f motion.awk -f PROGRAM`,
# with the outline offsets (one "X Y" a line, from the ball's corner) as the
# first file and the program's own input as "-" after it, and pw, ph (the
# field) and limx, limy (the far limits) as variables.
#
# shown(PX, PY) is the box of the outline's pixels inside the field with the
# ball's corner at PX,PY, as "L T R B", or "none"; tick(SPEED) is one tick of
# the rule on both axes, on the globals x, y, dx, dy.

BEGIN { n = 0 }
FILENAME != "-" { ox[n] = $1; oy[n] = $2; n++; next }

function shown(px, py,    i, qx, qy, l, t, r, b, seen) {
    for (i = 0; i < n; i++) {
        qx = px + ox[i]; qy = py + oy[i]
        if (qx < 0 || qx >= pw || qy < 0 || qy >= ph) continue
        if (!seen || qx < l) l = qx; if (!seen || qx > r) r = qx
        if (!seen || qy < t) t = qy; if (!seen || qy > b) b = qy
        seen = 1
    }
    return seen ? l " " t " " r " " b : "none"
}

# Per axis: at or past the far limit the direction turns back, at or before
# zero it turns forward, then the position moves by direction times speed.
function tick(speed) {
    if (x >= limx) dx = -1; if (x <= 0) dx = 1; x += dx * speed
    if (y >= limy) dy = -1; if (y <= 0) dy = 1; y += dy * speed
}
