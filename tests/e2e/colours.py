"""Clicking a colour item paints the standing ball in that item's colour,
and the outline stays black around it."""


from harness.layout import BLACK, COLOURS, Layout, colour_near
from harness.runner import run

# Where in its cell each item is clicked: a click anywhere in the cell
# chooses it, down to its last column and row of pixels, far to the right of
# the caption.
# Each colour has its own place, by name, so that a colour added to the
# table without one fails rather than being left out.
CLICKED_AT = {"Red": (35, 8), "Blue": (60, 8), "Green": (70, 16), "Yellow": (65, 0), "White": (0, 8),
              "Black": (70, 0), "Purple": (50, 16), "Lime": (70, 16)}

CENTRE = Layout.ball_centre()
# A fill pixel well away from the centre, and the outline at the far left.
INSIDE = (Layout.PANEL.x + Layout.BALL_LEFT + 5, CENTRE[1])
OUTLINE = (Layout.PANEL.x + Layout.BALL_LEFT, CENTRE[1])


def main(t):
    seen = []

    def ball_coloured(rgb):
        seen[:] = t.pixels(CENTRE, INSIDE, OUTLINE)
        return colour_near(seen[0], rgb) and colour_near(seen[1], rgb) and colour_near(seen[2], BLACK, 40)

    names = [name for name, _ in COLOURS]
    if sorted(CLICKED_AT) != sorted(names) or len(set(names)) != len(names):
        t.fail("the colours %s and the places to click them %s do not match one to one"
               % (" ".join(names), " ".join(CLICKED_AT)))
    t.start_app()
    for index, (name, rgb) in enumerate(COLOURS):
        dx, dy = CLICKED_AT[name]
        cell = Layout.item(index)
        t.click(cell.x + dx, cell.y + dy)
        if not t.wait_for(5, ball_coloured, rgb):
            t.fail("after clicking %s at %d,%d in its cell the ball's centre, fill and outline are %s, not %s, %s"
                   " and black" % (name, dx, dy, "; ".join(map(str, seen)), rgb, rgb))
        t.log("%s, clicked at %d,%d in its cell: %s" % (name, dx, dy, rgb))

    # A click on the group's frame right of the cells, or on its caption,
    # chooses nothing: the ball keeps the last item's colour. A click on the
    # scroll bar's arrow after it changes the speed's label: once that shows,
    # the program has handled the click before it too, and drawn what that
    # changed.
    first = Layout.item(0)
    for at in [(first.x + first.w, first.y + 40), (260, 276)]:
        before = t.label_digest_now()
        t.click(*at)
        t.click(*Layout.RIGHT_ARROW)
        if not t.wait_for(5, t.label_changed_from, before):
            t.fail("the speed's label did not change after a click on the scroll bar's arrow")
        if not ball_coloured(COLOURS[-1][1]):
            t.fail("a click on the group's frame at %d,%d changed the ball to %s" % (at + ("; ".join(map(str, seen)),)))


run(main)
