"""How the window looks, read from its own pixels: the face, the label's
text, and on each of their four edges the lines of the ball's field, two
buttons, the scroll bar's arrow, a radio ring unchecked and one checked,
and the colour group's frame, with the centre of each ring; and the checks
that a look must pass."""


from harness.layout import Layout, Rect, colour_near
from schemes import contrast, hexed, luminance

FACE_AT = (10, 10)  # the form, clear of every control
# Which edges the light from the top left falls on: a raised control's top
# and left, a sunken one's (a radio ring's) bottom and right, and on an
# etched line (the group's frame) both tones on every edge alike.
RAISED_EDGES, SUNKEN_EDGES, ETCHED = (("top", "bottom"), ("left", "right")), (("bottom", "top"), ("right", "left")), ()
UNCHECKED = 0
# The controls, how many lines of each edge their outline has, and which
# edges are lit.
CONTROLS = [
    ("field", Layout.PANEL, 1, RAISED_EDGES),
    ("Start", Layout.START, 2, RAISED_EDGES),
    ("Stop", Layout.STOP, 2, RAISED_EDGES),
    ("bar's arrow", Rect(Layout.BAR.x, Layout.BAR.y, Layout.BAR_ARROW, Layout.BAR.h), 2, RAISED_EDGES),
    ("unchecked ring", Layout.ring(UNCHECKED), 2, SUNKEN_EDGES),
    ("checked ring", Layout.ring(Layout.STORED_ITEM), 2, SUNKEN_EDGES),
    ("group's frame", Layout.COLOUR_FRAME, 2, ETCHED),
]
EDGES = ("top", "left", "bottom", "right")
# What shows where a control is and what state it is in stands off the
# face by this much at some edge, as the accessibility guidelines ask.
CONTROL_EDGE = 3.0
# The style draws a ring smooth: even the pixel that shows its line most
# fully mixes in what lies beside it, which takes up to an eighth off the
# ratio that the line keeps (the high-contrast grey's 4.54:1 is read as
# 3.97:1 on the ring's right, black's 1.52:1 on a dark grey as 1.50:1). A
# ring's every edge is held to the least a line keeps less that, and its
# best edge still to the whole 3:1.
SMOOTHED = {"unchecked ring", "checked ring"}
SMOOTHING = 0.85


def edge_points(rect, lines, name=None, clear_of=None):
    """Each edge's lines at its middle, outermost first; the group's frame's
    top edge three quarters along, clear of its caption. Where CLEAR_OF, a
    box (left, top, right, bottom) inclusive, covers an edge's middle, as a
    ball stopped over the field's edge does, that edge is read a quarter
    along instead, which a ball far shorter than the edge cannot cover too."""
    def edges(along_x, along_y):
        top_x = rect.x + rect.w * 3 // 4 if name == "group's frame" else along_x
        right, bottom = rect.x + rect.w - 1, rect.y + rect.h - 1
        return {
            "top": [(top_x, rect.y + i) for i in range(lines)],
            "left": [(rect.x + i, along_y) for i in range(lines)],
            "bottom": [(along_x, bottom - i) for i in range(lines)],
            "right": [(right - i, along_y) for i in range(lines)],
        }

    def covered(points):
        return clear_of is not None and any(
            clear_of[0] <= x <= clear_of[2] and clear_of[1] <= y <= clear_of[3] for x, y in points)

    middle = edges(rect.x + rect.w // 2, rect.y + rect.h // 2)
    quarter = edges(rect.x + rect.w // 4, rect.y + rect.h // 4)
    return {edge: quarter[edge] if covered(points) else points for edge, points in middle.items()}


def look(shot, clear_of=None):
    """What SHOT, the client area, shows: a dict of the face, the text, for
    each control and edge its lines' colours, and each ring's centre; the
    edges read clear of CLEAR_OF (see edge_points)."""
    face = shot.getpixel(FACE_AT)
    label = Layout.LABEL
    text = max((shot.getpixel((x, y)) for y in range(label.y, label.y + label.h)
                for x in range(label.x, label.x + label.w)), key=lambda c: contrast(c, face))
    seen = {"face": face, "text": text}
    for name, rect, lines, _ in CONTROLS:
        for edge, points in edge_points(rect, lines, name, clear_of).items():
            seen[(name, edge)] = [shot.getpixel(p)[:3] for p in points]
    for name, index in (("unchecked centre", UNCHECKED), ("checked centre", Layout.STORED_ITEM)):
        seen[name] = shot.getpixel(Layout.ring(index).centre)[:3]
    return seen


def describe(seen):
    parts = ["face %s" % hexed(seen["face"]), "text %s %.1f:1" % (hexed(seen["text"]),
                                                                contrast(seen["text"], seen["face"]))]
    for name, _, _, _ in CONTROLS:
        parts.append("%s %s" % (name, " ".join("%s" % "/".join(hexed(c) for c in seen[(name, e)]) for e in EDGES)))
    parts.append("centres %s unchecked, %s checked" % (hexed(seen["unchecked centre"]), hexed(seen["checked centre"])))
    return "; ".join(parts)


def faults(seen, face, text, high_contrast=False):
    """What is wrong with a look against the row's face and text: every edge
    of every control stands off the face (1.5:1, or 4.5:1 in high contrast)
    by at least one of its lines, and some edge of each by 3:1; the lit edges
    are lighter than the shaded ones; so an unchecked radio item's ring tells
    it from the face at 3:1, and its centre tells it from a checked one's as
    much; and the text is the scheme's and readable."""
    wrong = []
    if seen["face"] != face:
        wrong.append("face %s, not %s" % (hexed(seen["face"]), hexed(face)))
    if not colour_near(seen["text"], text):
        wrong.append("text %s, not %s" % (hexed(seen["text"]), hexed(text)))
    least_text = 15 if high_contrast else 4.5
    if contrast(seen["text"], seen["face"]) < least_text:
        wrong.append("text at %.2f:1, below %g:1" % (contrast(seen["text"], seen["face"]), least_text))
    least_line = 4.5 if high_contrast else 1.5
    standing = {}
    for name, _, _, lit_edges in CONTROLS:
        tone = {}
        for edge in EDGES:
            lines = seen[(name, edge)]
            best = max(lines, key=lambda c: contrast(c, seen["face"]))
            tone[edge] = luminance(best)
            standing[(name, edge)] = contrast(best, seen["face"])
            if standing[(name, edge)] < least_line * (SMOOTHING if name in SMOOTHED else 1):
                wrong.append("%s's %s edge stands off the face at %.2f:1 only" % (name, edge,
                                                                                   standing[(name, edge)]))
        best_edge = max(standing[(name, edge)] for edge in EDGES)
        if best_edge < CONTROL_EDGE:
            wrong.append("no edge of the %s stands off the face by %g:1: %.2f:1 at best" % (
                name, CONTROL_EDGE, best_edge))
        for lit, shaded in lit_edges:
            if tone[lit] <= tone[shaded]:
                wrong.append("%s's %s edge is not lighter than its %s edge" % (name, lit, shaded))
    state = contrast(seen["checked centre"], seen["unchecked centre"])
    if state < CONTROL_EDGE:
        wrong.append("a checked radio item's centre stands off an unchecked one's at %.2f:1 only" % state)
    return wrong
