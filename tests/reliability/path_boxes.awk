# The walk behind rel_path_boxes (see helpers.sh), run after the harness's
# motion.awk with speed and the stored place x0, y0 as further variables and
# no input of its own: every box the ball shows along its path, one a line,
# each once.

END {
    x = x0; y = y0; dx = 1; dy = 1
    for (t = 0; t <= 2000; t++) { b = shown(x, y); if (!(b in seen)) { seen[b] = 1; print b }; tick(speed) }
}
