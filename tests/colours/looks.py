"""How the window looks, read from its own pixels: the face, the label's
text, and the bevel of the ball's field, two buttons and the scroll bar's
arrow, on each of their four edges; and the checks that a look must pass."""


from harness.layout import Layout, Rect, colour_near
from schemes import contrast, hexed, luminance

FACE_AT = (10, 10)  # the form, clear of every control
# The raised controls, and how many lines of each edge the bevel has.
RAISED = [
    ("field", Layout.PANEL, 1),
    ("Start", Layout.START, 2),
    ("Stop", Layout.STOP, 2),
    ("bar's arrow", Rect(Layout.BAR.x, Layout.BAR.y, Layout.BAR_ARROW, Layout.BAR.h), 2),
]
EDGES = ("top", "left", "bottom", "right")


def edge_points(rect, lines):
    """Each edge's lines at its middle, outermost first."""
    cx, cy = rect.x + rect.w // 2, rect.y + rect.h // 2
    right, bottom = rect.x + rect.w - 1, rect.y + rect.h - 1
    return {
        "top": [(cx, rect.y + i) for i in range(lines)],
        "left": [(rect.x + i, cy) for i in range(lines)],
        "bottom": [(cx, bottom - i) for i in range(lines)],
        "right": [(right - i, cy) for i in range(lines)],
    }


def look(shot):
    """What SHOT, the client area, shows: a dict of the face, the text, and
    for each control and edge its lines' colours."""
    face = shot.getpixel(FACE_AT)
    label = Layout.LABEL
    text = max((shot.getpixel((x, y)) for y in range(label.y, label.y + label.h)
                for x in range(label.x, label.x + label.w)), key=lambda c: contrast(c, face))
    seen = {"face": face, "text": text}
    for name, rect, lines in RAISED:
        for edge, points in edge_points(rect, lines).items():
            seen[(name, edge)] = [shot.getpixel(p) for p in points]
    return seen


def describe(seen):
    parts = ["face %s" % hexed(seen["face"]), "text %s %.1f:1" % (hexed(seen["text"]),
                                                                contrast(seen["text"], seen["face"]))]
    for name, _, _ in RAISED:
        parts.append("%s %s" % (name, " ".join("%s" % "/".join(hexed(c) for c in seen[(name, e)]) for e in EDGES)))
    return "; ".join(parts)


def faults(seen, face, text, high_contrast=False):
    """What is wrong with a look against the row's face and text: every edge
    of every raised control stands off the face (1.5:1, or 4.5:1 in high
    contrast) by at least one of its lines, the lit edges are lighter than the
    shaded ones, and the text is the scheme's and readable."""
    wrong = []
    if seen["face"] != face:
        wrong.append("face %s, not %s" % (hexed(seen["face"]), hexed(face)))
    if not colour_near(seen["text"], text):
        wrong.append("text %s, not %s" % (hexed(seen["text"]), hexed(text)))
    least_text = 15 if high_contrast else 4.5
    if contrast(seen["text"], seen["face"]) < least_text:
        wrong.append("text at %.2f:1, below %g:1" % (contrast(seen["text"], seen["face"]), least_text))
    least_line = 4.5 if high_contrast else 1.5
    for name, _, _ in RAISED:
        tone = {}
        for edge in EDGES:
            lines = seen[(name, edge)]
            best = max(lines, key=lambda c: contrast(c, seen["face"]))
            tone[edge] = luminance(best)
            standing = contrast(best, seen["face"])
            if standing < least_line:
                wrong.append("%s's %s edge stands off the face at %.2f:1 only" % (name, edge, standing))
        for lit, shaded in (("top", "bottom"), ("left", "right")):
            if tone[lit] <= tone[shaded]:
                wrong.append("%s's %s edge is not lighter than its %s edge" % (name, lit, shaded))
    return wrong
