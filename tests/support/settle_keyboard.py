"""Makes the keyboard that the tests type on the one that the window manager
holds its keys on, before any test types.

The X server hands the core keyboard over to XTEST's own keyboard device with
the first key that XTEST sends, and tells every client that the keyboard map
changed. openbox then lets go of all its key bindings and takes them anew. A
test's first Alt+Space or Alt+F4 that the server handles in between reaches
the program instead of openbox, and the window menu never opens: a fault of
the test's, never of the program's, and one seen a few times in a hundred runs.

So one Shift goes through XTEST while no program runs yet, and this waits
until openbox has dealt with the news: it handles its events in order, so once
it has answered a later request, the frame extents of a window of our own, it
holds its keys again.

    settle_keyboard.py        (DISPLAY and XAUTHORITY name the display)
"""

import sys
import time

from Xlib import X, XK
from Xlib import display as xdisplay
from Xlib.ext import xtest
from Xlib.protocol import event

# Both waits are for events that come within milliseconds on an idle machine.
NEWS_SECONDS = 5
ANSWER_SECONDS = 20


def next_event(display, seconds, wanted):
    """The first event within SECONDS for which WANTED holds, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while display.pending_events():
            e = display.next_event()
            if wanted(e):
                return e
        time.sleep(0.005)
    return None


def main():
    display = xdisplay.Display()
    root = display.screen().root
    shift = display.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
    xtest.fake_input(display, X.KeyPress, shift)
    xtest.fake_input(display, X.KeyRelease, shift)
    display.sync()
    # Every client hears of a new keyboard map; a server that keeps the map
    # as it was says nothing, and then openbox has nothing to take anew.
    if next_event(display, NEWS_SECONDS, lambda e: e.type == X.MappingNotify) is None:
        return 0
    window = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    extents = display.intern_atom("_NET_FRAME_EXTENTS")
    request = event.ClientMessage(window=window, client_type=display.intern_atom("_NET_REQUEST_FRAME_EXTENTS"),
                                  data=(32, [0, 0, 0, 0, 0]))
    root.send_event(request, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    display.sync()
    answered = next_event(display, ANSWER_SECONDS,
                          lambda e: e.type == X.PropertyNotify and e.window == window and e.atom == extents)
    window.destroy()
    display.sync()
    if answered is None:
        print("settle_keyboard: openbox did not answer within %d s after the keyboard changed" % ANSWER_SECONDS,
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
