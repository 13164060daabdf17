# The walk behind e2e_path_ticks (see harness.sh), run after motion.awk with
# speed and the stored place x, y as further variables. Each input line is a
# stop "L T R B|MAX"; prints the ticks at which the last box fits the whole
# sequence, or an empty line.

function walk(    t) {
    N = 2000; dx = 1; dy = 1
    for (t = 0; t <= N; t++) {
        box[t] = shown(x, y)
        tick(speed)
    }
    possible[0] = 1
}
FNR == 1 { walk() }
{
    split($0, stop, "|")
    delete next_possible
    for (t = 1; t <= N; t++) {
        if (box[t] != stop[1]) continue
        for (c in possible)
            if (c + 0 < t && t <= c + stop[2]) { next_possible[t] = 1; break }
    }
    delete possible
    for (t in next_possible) possible[t] = 1
}
END {
    line = ""
    for (t = 0; t <= N; t++) if (t in possible) line = line (line == "" ? "" : " ") t
    print line
}
