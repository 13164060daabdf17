"""What a window shows: its pixels read straight from the X server with one
GetImage request, through Xlib by ctypes."""

import ctypes
import subprocess
import time


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class Screen:
    def __init__(self):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.xlib.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the display")

    def grab(self, window, w, h):
        """The window's W x H top-left pixels as rows of '#rrggbb'."""
        image = self.xlib.XGetImage(self.display, window, 0, 0, w, h, ctypes.c_ulong(-1).value, 2)
        if not image:
            return None
        # Everything is read out of the image before it is handed back.
        fields = image.contents
        width, height, stride, bpp = fields.width, fields.height, fields.bytes_per_line, fields.bits_per_pixel
        raw = ctypes.string_at(fields.data, stride * height) if fields.data else b""
        self.xlib.XDestroyImage(image)
        if (width, height) != (w, h) or bpp != 32:
            raise RuntimeError("the server's image is %d x %d at %d bits" % (width, height, bpp))
        return [["#%02x%02x%02x" % (raw[y * stride + 4 * x + 2], raw[y * stride + 4 * x + 1], raw[y * stride + 4 * x])
                 for x in range(w)] for y in range(h)]


def find_window(name, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.05)
    raise RuntimeError("no window %s" % name)


def wait_until(condition, seconds=20):
    """Calls CONDITION every 50 ms until it returns something true, which it
    returns; None once SECONDS have passed."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)
