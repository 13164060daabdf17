#!/usr/bin/python3
"""Screenshots of one part of the X screen at a steady pace, each with the
moment it was taken, for measuring how something on the screen moves in time.

    xgrab.py X Y W H PAUSE SECONDS FOLDER

Takes a screenshot of the W x H area at X,Y of the root window, then pauses
PAUSE seconds, and so on for SECONDS; writes each as FOLDER/shot-N.ppm and
prints "N MICROSECONDS" for it, the middle of the one request that read it,
on the monotonic clock.

ImageMagick's import starts a process for each screenshot, so the moment it
reads the screen is known only to within its start-up, and on a loaded
machine its screenshots were seen to hold the program up. Here a screenshot
is a single GetImage request of a client that stays connected, so that its
moment is known to a millisecond.
"""

import ctypes
import os
import sys
import time


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


ALL_PLANES = ctypes.c_ulong(-1)
Z_PIXMAP = 2
LSB_FIRST = 0


def to_rgb(image, w, h):
    """The W x H pixels of an XImage as packed RGB bytes; exits on an image
    that is not what was asked for, rather than copying a wrong picture."""
    width, height, stride = image.width, image.height, image.bytes_per_line
    if (width, height) != (w, h) or stride < 4 * w or not image.data:
        sys.exit("xgrab: the server's image is %d x %d with %d bytes a line, not %d x %d"
                 % (width, height, stride, w, h))
    if image.bits_per_pixel != 32 or image.byte_order != LSB_FIRST or image.red_mask != 0xFF0000:
        sys.exit("xgrab: the screen's pixels are not 32-bit BGRX but %d bits, order %d, red %#x"
                 % (image.bits_per_pixel, image.byte_order, image.red_mask))
    raw = ctypes.string_at(image.data, stride * h)
    rgb = bytearray(w * h * 3)
    for row in range(h):
        line = raw[row * stride:row * stride + 4 * w]
        out = row * w * 3
        rgb[out:out + 3 * w:3] = line[2::4]
        rgb[out + 1:out + 3 * w:3] = line[1::4]
        rgb[out + 2:out + 3 * w:3] = line[0::4]
    return rgb


def main():
    x, y, w, h = (int(v) for v in sys.argv[1:5])
    pause, seconds, folder = float(sys.argv[5]), float(sys.argv[6]), sys.argv[7]

    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("xgrab: cannot open the display " + os.environ.get("DISPLAY", "(none)"))
    root = xlib.XDefaultRootWindow(display)

    start = time.monotonic()
    n = 0
    while time.monotonic() - start < seconds:
        before = time.monotonic_ns()
        image = xlib.XGetImage(display, root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
        after = time.monotonic_ns()
        if not image:
            sys.exit("xgrab: the screen could not be read")
        # Everything the copy needs is read out of the image before it is
        # handed back: after XDestroyImage its memory may be reused by the
        # next allocation, and a stride read from there copies garbage.
        try:
            rgb = to_rgb(image.contents, w, h)
        finally:
            xlib.XDestroyImage(image)
        n += 1
        with open(os.path.join(folder, "shot-%d.ppm" % n), "wb") as ppm:
            ppm.write(b"P6\n%d %d\n255\n" % (w, h))
            ppm.write(rgb)
        print(n, (before + after) // 2000, flush=True)
        time.sleep(pause)
    xlib.XCloseDisplay(display)


main()
