"""The window's stored layout in client coordinates, the colours the tests
know, and the pixel readers that find the ball, the thumb and the label in a
screenshot. Each reader takes a picture and returns what it found in it."""

import hashlib

from PIL import ImageChops

class Rect:
    """A rectangle in client coordinates (or absolute ones, where told)."""

    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def box(self):
        """As Pillow's crop box: left, top, right, bottom (exclusive)."""
        return self.x, self.y, self.x + self.w, self.y + self.h

    def contains(self, x, y, margin=0):
        """Whether X,Y lies in the rectangle grown by MARGIN on every side
        (shrunk, if MARGIN is negative)."""
        return (self.x - margin <= x < self.x + self.w + margin
                and self.y - margin <= y < self.y + self.h + margin)

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)


class Layout:
    """The window's stored layout in client coordinates, as the tests use it."""

    CLIENT_W, CLIENT_H = 378, 446
    # The field the ball moves in, and the ball's size and stored place in it.
    PANEL = Rect(32, 16, 337, 225)
    BALL_SIZE = 25
    BALL_LEFT, BALL_TOP = 128, 32
    START = Rect(40, 272, 129, 49)
    STOP = Rect(40, 328, 129, 41)
    CLOSE = Rect(40, 376, 129, 49)
    # The speed's scroll bar, with a square arrow button at each end and the
    # groove between them in which the thumb slides. The thumb is 13 pixels
    # wide.
    BAR = Rect(184, 248, 185, 17)
    BAR_ARROW = 16
    THUMB_W = 13
    GROOVE = Rect(BAR.x + BAR_ARROW, BAR.y, BAR.w - 2 * BAR_ARROW, BAR.h)
    BAR_MIDDLE_Y = BAR.y + BAR.h // 2
    LEFT_ARROW = (BAR.x + BAR_ARROW // 2, BAR_MIDDLE_Y)
    RIGHT_ARROW = (BAR.x + BAR.w - BAR_ARROW // 2, BAR_MIDDLE_Y)
    # The speed's label, the strip left of the scroll bar.
    LABEL = Rect(32, 248, 150, 16)
    # The colour group, and in it each item a cell 71 x 17 at 8, 13 + 17 * I.
    COLOUR_GROUP = Rect(240, 272, 81, 153)
    # The group's frame, which starts half a line of its caption below the
    # group's top, and each item's radio ring, a circle RING pixels across
    # at the left of its cell, centred on it.
    COLOUR_FRAME = Rect(240, 278, 81, 147)
    RING = 12
    # The item that the stored layout selects.
    STORED_ITEM = 4

    @staticmethod
    def item(index):
        """Colour item INDEX (0 = Red .. 7 = Lime); its centre is on the caption."""
        return Rect(248, 285 + 17 * index, 71, 17)

    @classmethod
    def ring(cls, index):
        """The square that colour item INDEX's radio ring fills."""
        item = cls.item(index)
        return Rect(item.x, item.y + (item.h - cls.RING) // 2, cls.RING, cls.RING)

    @classmethod
    def thumb_centre_x(cls, speed):
        """Where the thumb's middle stands at SPEED: the groove less the thumb
        is the range over which it slides, 0 at its left end, 100 at its right."""
        travel = cls.GROOVE.w - cls.THUMB_W
        return cls.GROOVE.x + cls.THUMB_W // 2 + (travel * speed * 2 + 100) // 200

    @classmethod
    def ball_centre(cls, left=None, top=None):
        """The ball's centre in client coordinates, with its corner at LEFT,TOP
        of the field (the stored place unless told)."""
        left = cls.BALL_LEFT if left is None else left
        top = cls.BALL_TOP if top is None else top
        return cls.PANEL.x + left + cls.BALL_SIZE // 2, cls.PANEL.y + top + cls.BALL_SIZE // 2


# The ball's outline box at its stored place, before any tick.
START_BOX = (Layout.BALL_LEFT, Layout.BALL_TOP,
             Layout.BALL_LEFT + Layout.BALL_SIZE - 1, Layout.BALL_TOP + Layout.BALL_SIZE - 1)

# The colour items in their order, each with the ball's fill it chooses.
COLOURS = [
    ("Red", (255, 0, 0)),
    ("Blue", (0, 0, 255)),
    ("Green", (0, 128, 0)),
    ("Yellow", (255, 255, 0)),
    ("White", (255, 255, 255)),
    ("Black", (0, 0, 0)),
    ("Purple", (128, 0, 128)),
    ("Lime", (0, 255, 0)),
]
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

LABEL_PREFIX = "速さ＝"


def colour_near(a, b, tolerance=8):
    return a is not None and all(abs(p - q) <= tolerance for p, q in zip(a, b))


def box_text(box):
    return "none" if box is None else "%d %d %d %d" % box


def dark_mask(image, below=64):
    """A mask of the pixels dark in every channel."""
    bands = [band.point(lambda v: 255 if v < below else 0) for band in image.split()]
    return ImageChops.multiply(ImageChops.multiply(bands[0], bands[1]), bands[2])


def ball_box(shot):
    """The box around the dark pixels of the ball's outline inside the field,
    in field coordinates, as (left, top, right, bottom) inclusive, or None.
    Nothing else in the field is near black, and the field clips a ball that
    overshoots its edge, so the box is the visible part."""
    found = dark_mask(shot.crop(Layout.PANEL.box())).getbbox()
    return None if found is None else (found[0], found[1], found[2] - 1, found[3] - 1)


def thumb(shot):
    """Where the scroll bar's thumb is, as (left, right) in client x
    inclusive, or None. The thumb and the arrow buttons have a black lower
    edge; the groove's dotted pattern between them has none, so in the bar's
    bottom row the black run inside the groove is the thumb."""
    g = Layout.GROOVE
    row = dark_mask(shot.crop((g.x, g.y + g.h - 1, g.x + g.w, g.y + g.h)))
    xs = [g.x + i for i, v in enumerate(row.getdata()) if v]
    if not xs or xs[-1] - xs[0] + 1 != len(xs):
        return None
    return xs[0], xs[-1]


def digest(shot, rect):
    return hashlib.md5(shot.crop(rect.box()).tobytes()).hexdigest()


def label_digest(shot):
    """A digest of the speed's label: the screen offers no text to read, but
    the tests can see it change (and read it over the accessibility bus)."""
    return digest(shot, Layout.LABEL)


def colour_count(image, limit=None):
    colours = image.getcolors(limit or image.width * image.height)
    return len(colours) if colours is not None else limit + 1


def differing_pixels(a, b):
    """How many pixels of two pictures of the same size differ, by as little
    as one step in one channel."""
    r, g, b = ImageChops.difference(a, b).split()
    most = ImageChops.lighter(ImageChops.lighter(r, g), b)
    return most.point(lambda v: 1 if v else 0).histogram()[1]
