#!/usr/bin/python3
"""X helpers of the window test (Debian: python3-gi, gir1.2-gtk-3.0):

    x_helper.py drag-source LIST_FILE   a small GTK 3 window titled
        "vektora-drag-source" at (20, 20) that offers files for a drag as a
        file manager does: the paths listed in LIST_FILE (one a line, UTF-8)
        as text/uri-list with file:// URIs. The list is read at every drag, so
        one window serves many drops. Prints "ready" once it is on the screen;
        appends "end" to LIST_FILE.log when a drag has ended, after "failed"
        when it did not drop (the pointer was released too early, say).
    x_helper.py screenshot PNG          saves the whole screen
    x_helper.py close WINDOW_ID         asks the window to close, as a window
        manager's close button does (WM_DELETE_WINDOW)
    x_helper.py close-on-line WINDOW_ID the same once a line arrives on its
        standard input (started ahead, so that the close comes at once)
"""

import ctypes
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

DRAG_SOURCE_TITLE = "vektora-drag-source"


def drag_source(list_file):
    window = Gtk.Window(title=DRAG_SOURCE_TITLE)
    window.set_default_size(160, 100)
    window.move(20, 20)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    def on_get(_widget, _context, data, _info, _time):
        with open(list_file, encoding="utf-8") as f:
            paths = [line.rstrip("\n") for line in f if line.strip()]
        data.set_uris([GLib.filename_to_uri(p, None) for p in paths])

    def log(line):
        with open(list_file + ".log", "a", encoding="utf-8") as f:
            f.write(line + "\n")

    box.connect("drag-data-get", on_get)
    box.connect("drag-failed", lambda *_: log("failed") or False)
    box.connect("drag-end", lambda *_: log("end"))
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("ready", flush=True))
    window.show_all()
    Gtk.main()


def screenshot(path):
    Gdk.init([])
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    pixbuf.savev(path, "png", [], [])


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close(window_id, wait_for_line=False):
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    if wait_for_line:
        print("ready", flush=True)
        sys.stdin.readline()
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window_id
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    mode, argument = sys.argv[1], sys.argv[2]
    if mode == "drag-source":
        drag_source(argument)
    elif mode == "screenshot":
        screenshot(argument)
    elif mode == "close":
        close(int(argument, 0))
    elif mode == "close-on-line":
        close(int(argument, 0), wait_for_line=True)
    else:
        sys.exit(__doc__)
