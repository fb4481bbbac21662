#!/usr/bin/python3
"""The window program as a user meets it, in a real X server (Xvfb, no window
manager), started with command-line switches that must change nothing: files
are dragged from another program's window (a small GTK 3 drag source offering
text/uri-list) onto the window with real pointer moves (xdotool), onto the
logo and onto the status area; F1 opens About, which closes with OK; a folder
with a damaged file among good ones is converted, first ending at the damaged
file, then with "Continue after a failed file" switched on from the keyboard,
and each time the batch report is opened from the File menu and copied; a
file is chosen with Ctrl+O by typing its path into the GTK file dialog; and
the window is closed during a long conversion as a window manager's close
button does, leaving no empty result folder.

What the window shows is read back through the program's own status record
(VEKTORA_TEST_STATUS_FILE, see app/TestHook.h); windows and their places come
from xwininfo and xprop. Every wait is for a condition, with a deadline.

    window_test.py --program PATH --fixtures DIR --work DIR [--screenshot PNG]

Exit status: 0 passed, 1 failed (a screenshot of the screen is saved in the
work folder), 77 skipped (no fixtures, or a tool of the test is missing).
--screenshot also saves the screen after the drop of several files. The
work folder keeps screenshots of a status text too long for its line
(long-text.png) and of the report after the mixed batch (report.png,
report-keep-going.png).
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

from xvfb import XServer

HERE = os.path.dirname(os.path.abspath(__file__))
HELPER = os.path.join(HERE, "x_helper.py")
PYTHON = "/usr/bin/python3"  # Debian's, which has python3-gi
SKIP = 77
TIMEOUT = 120  # seconds for a wait; conversions of the fixtures take far less

ONE_CONVERTED = "File successfully converted to .vsmp3!"
MANY_CONVERTED = "%d files successfully converted to .vsmp3!"
ALREADY_CONVERTED = "Dropped file is already an vsmp3 file!"
NOTHING_TO_DO = "Nothing to do!"
REPORT = "Last batch report"
# A damaged reference file that converts into a result the verifier refuses,
# with a status text longer than the status line.
DAMAGED = "blocks-f3s-count+1.vsmp"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Session:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        try:
            self.server = XServer(os.path.join(self.work, "xvfb.log"))
        except RuntimeError as error:
            raise Failure(str(error))
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": self.server.display, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1",
                         "HOME": os.path.join(self.work, "home"), "XDG_CONFIG_HOME": os.path.join(self.work, "home",
                                                                                                   ".config")})
        self.env.pop("WAYLAND_DISPLAY", None)
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        self.uri_list = os.path.join(self.work, "drag-uris.txt")
        self.status_file = os.path.join(self.work, "status.txt")
        self.source = None
        self.app = None

    # -- tools ---------------------------------------------------------------

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60).stdout.decode()

    def xdotool(self, *arguments):
        self.run("xdotool", *[str(a) for a in arguments])

    def window_geometry(self, name):
        """(id, x, y, width, height) of the window with exactly this name, or None."""
        result = subprocess.run(["xwininfo", "-name", name], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        if result.returncode != 0:
            return None
        text = result.stdout.decode()
        if "IsViewable" not in text:
            return None
        number = lambda label: int(re.search(label + r":\s+(-?\d+)", text).group(1))  # noqa: E731
        window_id = int(re.search(r"Window id: (0x[0-9a-f]+)", text).group(1), 16)
        return (window_id, number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                number("Height"))

    def screenshot(self, path):
        subprocess.run([PYTHON, HELPER, "screenshot", path], env=self.env, timeout=60)

    # -- the program ---------------------------------------------------------

    def start_app(self):
        if os.path.exists(self.status_file):
            os.remove(self.status_file)
        self.env["VEKTORA_TEST_STATUS_FILE"] = self.status_file
        self.app_log = open(os.path.join(self.work, "vektora.log"), "wb")
        # The switches and parameters of the command line change nothing.
        self.app = subprocess.Popen([self.args.program, "-x", "-m", "first.vsmp", "second.vsmp"], env=self.env,
                                    stdout=self.app_log, stderr=subprocess.STDOUT)

    def check_running(self):
        if self.app and self.app.poll() is not None:
            raise Failure("the program ended with status %d" % self.app.returncode)

    def records(self):
        if not os.path.exists(self.status_file):
            return []
        with open(self.status_file, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t") for line in f]

    def texts(self):
        return [r[1] if len(r) > 1 else "" for r in self.records() if r[0] == "text"]

    def wait_for_text_after(self, count, accept, what):
        """The first status text shown after the first `count` ones that `accept` takes."""
        def found():
            self.check_running()
            for text in self.texts()[count:]:
                if accept(text):
                    return text
            return None
        return wait_for(found, what)

    def start_drag_source(self):
        with open(self.uri_list, "w", encoding="utf-8") as f:
            f.write("")
        self.source = subprocess.Popen([PYTHON, HELPER, "drag-source", self.uri_list], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = self.source.stdout.readline().decode()
        check(line.strip() == "ready", "the drag source did not start: " + line)
        wait_for(lambda: self.window_geometry("vektora-drag-source"), "the drag source window")

    def logo_rect(self):
        shown = [r for r in self.records() if r[0] == "shown"]
        check(shown, "the window never reported being shown")
        return tuple(int(v) for v in shown[-1][3].split(","))

    def logo_centre(self):
        x, y, width, height = self.logo_rect()
        return x + width // 2, y + height // 2

    def status_area(self):
        """A point between the gauge and the status line, below the logo."""
        x, y, width, height = self.logo_rect()
        return x + width // 2, y + height + 20

    def last(self, event):
        found = [r for r in self.records() if r[0] == event]
        return found[-1] if found else None

    def over_main_window(self):
        """Keys go to the window under the pointer (no window manager)."""
        _, wx, wy, ww, wh = self.main_window
        self.xdotool("mousemove", wx + ww // 2, wy + wh // 2)
        time.sleep(0.2)

    def open_dialog(self, title, keys):
        """Presses the keys over the main window until the dialog is on the
        screen (a menu may need a second try on a busy machine); its geometry."""
        for attempt in range(3):
            count = len(self.records())
            self.over_main_window()
            for key in keys:
                self.xdotool("key", key)
                time.sleep(0.3)
            try:
                wait_for(lambda: ["dialog", title] in self.records()[count:], "the dialog " + title, timeout=10)
                break
            except Failure:
                if attempt == 2:
                    raise
                self.xdotool("key", "Escape")
                time.sleep(0.3)
        box = wait_for(lambda: self.window_geometry(title), 'a window titled "%s"' % title)
        self.xdotool("mousemove", box[1] + box[3] // 2, box[2] + box[4] // 2)
        time.sleep(0.3)
        return box

    def close_dialog(self, title, key="Escape"):
        count = len([r for r in self.records() if r == ["closed", title]])
        self.xdotool("key", key)
        wait_for(lambda: len([r for r in self.records() if r == ["closed", title]]) > count,
                 "the dialog %s to close" % title)
        wait_for(lambda: self.window_geometry(title) is None, "the dialog %s to go" % title)

    def drag_log(self):
        path = self.uri_list + ".log"
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return f.read().split()

    def drag(self, paths, target=None):
        """Drags the paths from the drag source onto the window (the logo's
        centre unless another point is given) with the pointer.
        A drag that the source reports as not dropped (the pointer can be
        released before the target's answer arrives on a busy machine) is
        made again; the target saw nothing of it."""
        with open(self.uri_list, "w", encoding="utf-8") as f:
            f.write("".join(p + "\n" for p in paths))
        for attempt in range(3):
            before = self.drag_log()
            self.drag_once(target)
            log = wait_for(lambda: self.drag_log()[len(before):] if "end" in self.drag_log()[len(before):]
                           else None, "the drag to end")
            if "failed" not in log:
                return
            print("the drag did not drop (attempt %d), again" % (attempt + 1), flush=True)
        raise Failure("three drags did not drop")

    def drag_once(self, target=None):
        _, sx, sy, sw, sh = wait_for(lambda: self.window_geometry("vektora-drag-source"), "the drag source")
        x, y = sx + sw // 2, sy + sh // 2
        tx, ty = target or self.logo_centre()
        self.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.xdotool("mousedown", 1)
        for _ in range(3):  # past the drag threshold (8 px)
            x += 4
            self.xdotool("mousemove", x, y)
            time.sleep(0.05)
        steps = 10
        for i in range(1, steps + 1):
            self.xdotool("mousemove", x + (tx - x) * i // steps, y + (ty - y) * i // steps)
            time.sleep(0.05)
        for dx in (2, -2, 0):  # a little movement over the target, as a hand makes
            self.xdotool("mousemove", tx + dx, ty)
            time.sleep(0.15)
        self.xdotool("mouseup", 1)

    def stop(self):
        for process in (self.app, self.source):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
        self.server.stop()


# -- the checks -----------------------------------------------------------------


def copy_fixture(fixtures, group, name, folder, new_name=None):
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, new_name or name)
    shutil.copyfile(os.path.join(fixtures, "sources", group, name), target)
    return target


def expected_result(fixtures, group, source_name):
    stem = os.path.splitext(source_name)[0]
    return os.path.join(fixtures, "expected", group, "vsmp3", stem + ".vsmp3")


def result_of(source):
    folder, name = os.path.split(source)
    return os.path.join(folder, "vsmp3", os.path.splitext(name)[0] + ".vsmp3")


def check_results(pairs):
    for source, expected in pairs:
        result = result_of(source)
        check(os.path.exists(result), "no result for " + source)
        check(digest(result) == digest(expected), "the result of %s differs from %s" % (source, expected))


def check_start(s):
    s.start_app()
    def shown_records():
        s.check_running()
        return [r for r in s.records() if r[0] == "shown"]

    shown = wait_for(shown_records, "the window to show")[0]
    check(shown[1] == "Vektora" and shown[2] == "b58", "the window shows %r" % shown)
    window = wait_for(lambda: s.window_geometry("Vektora"), 'a window titled "Vektora"')
    s.main_window = window
    hints = s.run("xprop", "-id", str(window[0]), "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    check(minimum and maximum and minimum.groups() == maximum.groups(), "the window can be resized: " + hints)
    check((int(maximum.group(1)), int(maximum.group(2))) == (window[3], window[4]),
          "the window's size is not its fixed size: " + hints)
    check(s.texts() == [""], "the status line does not start empty: %r" % s.texts())


def check_one_file(s, fixtures):
    folder = os.path.join(s.work, "one")
    source = copy_fixture(fixtures, "format2", "Bass_v7.vsmp", folder)
    count = len(s.texts())
    s.drag([source])
    text = s.wait_for_text_after(count, lambda t: t != "Converting...", "the outcome of one file")
    check(text == ONE_CONVERTED, "one file: " + text)
    check_results([(source, expected_result(fixtures, "format2", "Bass_v7.vsmp"))])


def check_several(s, fixtures):
    # Paths with a space and a non-ASCII letter.
    folder = os.path.join(s.work, "drop zone", "Klänge")
    a = copy_fixture(fixtures, "edge", "Edge_Loop_Bounds 1.0.vsmp", folder)
    b = copy_fixture(fixtures, "format1-map9", "Grand_v2.vsmp", folder)
    sub = os.path.join(folder, "Ordner ü")
    pairs = [(a, expected_result(fixtures, "edge", "Edge_Loop_Bounds 1.0.vsmp")),
             (b, expected_result(fixtures, "format1-map9", "Grand_v2.vsmp"))]
    for name in sorted(os.listdir(os.path.join(fixtures, "sources", "names-nonascii"))):
        pairs.append((copy_fixture(fixtures, "names-nonascii", name, sub),
                      expected_result(fixtures, "names-nonascii", name)))
    count = len(s.texts())
    s.drag([a, b, sub])
    text = s.wait_for_text_after(count, lambda t: t != "Converting...", "the outcome of several files")
    check(text == MANY_CONVERTED % len(pairs), "several files: " + text)
    check_results(pairs)
    progress = [r[1] for r in s.records() if r[0] == "progress"]
    check(progress[-1] == "100", "the gauge stands at %s after the batch" % progress[-1])
    if s.args.screenshot:
        s.screenshot(s.args.screenshot)


def check_converted_file(s, fixtures):
    folder = os.path.join(s.work, "converted")
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "Bass_v7.vsmp3")
    shutil.copyfile(expected_result(fixtures, "format2", "Bass_v7.vsmp"), target)
    count = len(s.texts())
    s.drag([target])
    text = s.wait_for_text_after(count, lambda t: True, "the answer to a converted file")
    check(text == ALREADY_CONVERTED, "a .vsmp3 file: " + text)
    progress = [r[1] for r in s.records() if r[0] == "progress"]
    check(progress[-1] == "0", "the gauge stands at %s after a drop without sources" % progress[-1])


def check_nothing_to_do(s):
    """After a batch, a drop that collects no file at all, onto the status area
    rather than the logo: the window shows while the drag is over it that it
    will take the drop, and the gauge goes back to 0."""
    empty = os.path.join(s.work, "empty folder")
    os.makedirs(empty, exist_ok=True)
    count = len(s.records())
    text_count = len(s.texts())
    s.drag([empty], s.status_area())
    text = s.wait_for_text_after(text_count, lambda t: True, "the answer to an empty folder")
    check(text == NOTHING_TO_DO, "an empty folder after sources: " + text)
    progress = [r[1] for r in s.records() if r[0] == "progress"]
    check(progress[-1] == "0", "the gauge stands at %s after %r" % (progress[-1], text))
    hover = [r[1] for r in s.records()[count:] if r[0] == "hover"]
    check(hover[:1] == ["1"] and hover[-1:] == ["0"], "no hover feedback during the drag: %r" % hover)


def check_about(s):
    main_id = s.main_window[0]
    box = s.open_dialog("About Vektora", ["F1"])
    # Modal, and for the main window.
    state = s.run("xprop", "-id", str(box[0]), "WM_TRANSIENT_FOR", "_NET_WM_STATE")
    check("_NET_WM_STATE_MODAL" in state, "the About box is not modal: " + state)
    check(re.search(r"window id # (0x[0-9a-f]+)", state) and
          int(re.search(r"window id # (0x[0-9a-f]+)", state).group(1), 16) == main_id,
          "the About box does not belong to the window: " + state)
    time.sleep(0.5)
    check(s.window_geometry("About Vektora") and ["closed", "About Vektora"] not in s.records(),
          "the About box did not stay open")
    _, bx, by, bw, bh = box
    s.xdotool("mousemove", bx + bw // 2, by + bh - 18)  # OK spans the box's bottom
    s.xdotool("click", 1)
    wait_for(lambda: ["closed", "About Vektora"] in s.records(), "the About box to close on OK")
    wait_for(lambda: s.window_geometry("About Vektora") is None, "the About box to go")


def mixed_folder(s, fixtures):
    """A folder of good reference sources and one damaged file, laid out so
    that the drop's collection (a folder's sub-folders before its own files)
    meets good files before and after the damaged one: the good sources with
    their expected results, and the damaged file's path."""
    top = os.path.join(s.work, "mixed")
    kit = os.path.join(top, "Kit")
    deeper = os.path.join(kit, "Deeper")
    good = [(deeper, "format2", "Bass_v7.vsmp"), (deeper, "edge", "Edge_Loop_Bounds 1.0.vsmp"),
            (top, "format1-map9", "Grand_v2.vsmp"), (top, "format1-map9", "Upper_Case_Ext 2.0.VSMP")]
    pairs = [(copy_fixture(fixtures, group, name, folder), expected_result(fixtures, group, name))
             for folder, group, name in good]
    damaged = os.path.join(kit, "Damaged.vsmp")
    shutil.copyfile(os.path.join(fixtures, "damaged", DAMAGED), damaged)
    return pairs, damaged


def check_no_empty_result_folder(sources):
    for source in sources:
        folder = os.path.join(os.path.dirname(source), "vsmp3")
        check(not os.path.isdir(folder) or os.listdir(folder), "an empty result folder stays: " + folder)


def open_report(s, shot=None):
    """Opens the report from the File menu with the keyboard; its rows as
    (outcome, file, result or reason). Copies it (Ctrl+C, as its Copy button
    does) and closes it with Escape."""
    count = len(s.records())
    s.open_dialog(REPORT, ["alt+f", "r"])
    time.sleep(0.5)  # drawn
    if shot:
        s.screenshot(os.path.join(s.work, shot))
    rows = [tuple(r[1:4]) + ("",) * (4 - len(r)) for r in s.records()[count:] if r[0] == "row"]
    s.xdotool("key", "ctrl+c")
    copied = wait_for(lambda: s.last("copied") if len([r for r in s.records()[count:] if r[0] == "copied"])
                      else None, "the report to be copied")
    s.close_dialog(REPORT)
    return [(r[0], r[1], r[2]) for r in rows], copied[1]


def check_mixed_batch(s, fixtures):
    """Default: the batch ends at the damaged file, which the second line
    names; the report lists the files before it as converted and those after
    it as not reached. The damaged file's text is longer than the status line:
    the line shows its start and its end."""
    pairs, damaged = mixed_folder(s, fixtures)
    count = len(s.records())
    text_count = len(s.texts())
    s.drag([os.path.join(s.work, "mixed")])
    text = s.wait_for_text_after(text_count, lambda t: t != "Converting...", "the outcome of the mixed batch")
    check(text.startswith("Verify error: stroke "), "the mixed batch: " + text)
    check(s.last("file") == ["file", "Damaged.vsmp"], "the second line: %r" % s.last("file"))
    label = [r for r in s.records()[count:] if r[0] == "label"]
    check(label, "the long text was not shortened: %r" % text)
    shown = label[-1][1]
    check(shown.startswith("Verify error: ") and "..." in shown and shown.endswith(text[-8:]),
          "the status line shows %r of %r" % (shown, text))
    s.screenshot(os.path.join(s.work, "long-text.png"))

    rows, copied = open_report(s, "report.png")
    check(len(rows) == len(pairs) + 1, "report rows: %r" % rows)
    failed = [i for i, r in enumerate(rows) if r[0] == "failed"]
    check(len(failed) == 1 and rows[failed[0]][1] == damaged and rows[failed[0]][2] == text,
          "the failed row: %r" % rows)
    expected = dict(pairs)
    for i, (outcome, source, result) in enumerate(rows):
        if i < failed[0]:
            check(outcome == "converted" and result == result_of(source), "row %d: %r" % (i, rows[i]))
            check(digest(result) == digest(expected[source]), "the result of %s differs" % source)
        elif i > failed[0]:
            check(outcome == "not reached" and result == "", "row %d: %r" % (i, rows[i]))
            check(not os.path.exists(result_of(source)), "a file not reached has a result: " + source)
    check(copied.startswith(text + "\\n") and ("failed\\t%s: %s" % (damaged, text)) in copied,
          "the copied report: %r" % copied)
    check([r[0] for r in rows] == ["converted"] * 2 + ["failed"] + ["not reached"] * 2,
          "the collection met the damaged file elsewhere: %r" % rows)
    check_no_empty_result_folder([damaged] + [p[0] for p in pairs])


def check_keep_going(s, fixtures):
    """"Continue after a failed file", switched on from the keyboard: the same
    folder converts every good file, the status line counts, and the report
    names the failure."""
    pairs, damaged = mixed_folder(s, fixtures)
    count = len(s.records())
    s.over_main_window()
    for attempt in range(3):
        s.xdotool("key", "alt+f")
        time.sleep(0.3)
        s.xdotool("key", "c")
        time.sleep(0.5)
        if stored_settings(s).get("KeepGoing") == "1":
            break
        if attempt == 2:
            raise Failure("the setting was not stored: %r" % s.records()[count:])
        s.xdotool("key", "Escape")
    text_count = len(s.texts())
    s.drag([os.path.join(s.work, "mixed")])
    text = s.wait_for_text_after(text_count, lambda t: t != "Converting...", "the outcome with keep going")
    check(text == "%d of %d files converted, 1 failed" % (len(pairs), len(pairs) + 1), "keep going: " + text)
    check(s.last("file") == ["file", "Damaged.vsmp"], "the second line: %r" % s.last("file"))
    check_results(pairs)
    check(not os.path.exists(result_of(damaged)), "the damaged file has a result")
    rows, _ = open_report(s, "report-keep-going.png")
    outcomes = sorted((r[0], r[1]) for r in rows)
    check(outcomes == sorted([("converted", p[0]) for p in pairs] + [("failed", damaged)]), "report: %r" % rows)


def check_file_dialog(s, fixtures):
    """Ctrl+O, the path typed into the GTK file dialog, Return: the file
    converts like a dropped one."""
    source = copy_fixture(fixtures, "format2", "Bass_v7.vsmp", os.path.join(s.work, "chosen"))
    text_count = len(s.texts())
    s.open_dialog("Convert Files", ["ctrl+o"])
    s.xdotool("type", "--delay", "20", source)
    time.sleep(0.3)
    s.xdotool("key", "Return")
    wait_for(lambda: ["closed", "Convert Files"] in s.records(), "the file dialog to close")
    text = s.wait_for_text_after(text_count, lambda t: t != "Converting...", "the outcome of the chosen file")
    check(text == ONE_CONVERTED, "a chosen file: " + text)
    check_results([(source, expected_result(fixtures, "format2", "Bass_v7.vsmp"))])


def check_close_during_conversion(s, fixtures, copies):
    group, name = "format1-map9", "Piano_Grand_Bright 1.5.vsmp"
    original = digest(os.path.join(fixtures, "sources", group, name))
    expected = digest(expected_result(fixtures, group, name))
    top = os.path.join(s.work, "long")
    sources = [copy_fixture(fixtures, group, name, os.path.join(top, "set %03d" % i)) for i in range(copies)]
    # The close is sent the moment the first file is done: the helper that
    # sends it is started ahead.
    closer = subprocess.Popen([PYTHON, HELPER, "close-on-line", str(s.main_window[0])], env=s.env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    check(closer.stdout.readline().decode().strip() == "ready", "the close helper did not start")
    count = len(s.texts())
    s.drag([top])
    s.wait_for_text_after(count, lambda t: t == "Converting...", "the long conversion to start")
    progress_before = len([r for r in s.records() if r[0] == "progress"])
    wait_for(lambda: len([r for r in s.records() if r[0] == "progress"]) > progress_before + 1,
             "the first files of the long conversion")
    closer.communicate(b"\n", timeout=60)
    try:
        status = s.app.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after its window was closed")
    check(status == 0, "the program ended with status %d" % status)
    check(not [t for t in s.texts()[count:] if "successfully" in t],
          "the conversion ended before the window closed: use more copies")
    converted = 0
    check_no_empty_result_folder(sources)
    for source in sources:
        check(digest(source) == original, "a source changed: " + source)
        folder = os.path.join(os.path.dirname(source), "vsmp3")
        names = os.listdir(folder) if os.path.isdir(folder) else []
        check(names in ([], [os.path.basename(result_of(source))]), "left in %s: %r" % (folder, names))
        if names:
            check(digest(result_of(source)) == expected, "an incomplete result: " + result_of(source))
            converted += 1
    check(0 < converted < copies, "%d of %d files were converted" % (converted, copies))
    with open(os.path.join(s.work, "vektora.log"), encoding="utf-8", errors="replace") as f:
        log = f.read()
    check("ERROR" not in log and "leak" not in log.lower(), "the program reported: " + log)


def stored_settings(s):
    """Every key=value line of the program's settings files under its home
    folder (the file dialog keeps a list of recent files there as well)."""
    settings = {}
    for root, _, files in os.walk(s.env["HOME"]):
        for name in files:
            if "vektora" not in name.lower():
                continue
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                for line in f.read().splitlines():
                    if "=" in line:
                        key, value = line.split("=", 1)
                        settings[key] = value
    return settings


def check_settings(s):
    # The only key the program writes, here switched on by the user.
    settings = stored_settings(s)
    check(settings == {"KeepGoing": "1"}, "the settings hold %r" % settings)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--copies", type=int, default=300, help="files of the long conversion")
    args = parser.parse_args()

    if not os.path.isdir(os.path.join(args.fixtures, "sources")):
        print("skipped: no fixtures in " + args.fixtures)
        return SKIP
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    if subprocess.run([PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0'); "
                       "from gi.repository import Gtk"], stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: python3-gi with GTK 3 is not installed")
        return SKIP

    args.work = os.path.abspath(args.work)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    session = None
    step = "start"
    try:
        session = Session(args)
        session.start_drag_source()
        steps = [
            ("start", lambda: check_start(session)),
            ("one file", lambda: check_one_file(session, args.fixtures)),
            ("several files", lambda: check_several(session, args.fixtures)),
            ("nothing to do", lambda: check_nothing_to_do(session)),
            ("converted file", lambda: check_converted_file(session, args.fixtures)),
            ("about", lambda: check_about(session)),
            ("mixed batch", lambda: check_mixed_batch(session, args.fixtures)),
            ("keep going", lambda: check_keep_going(session, args.fixtures)),
            ("file dialog", lambda: check_file_dialog(session, args.fixtures)),
            ("close during a conversion",
             lambda: check_close_during_conversion(session, args.fixtures, args.copies)),
            ("settings", lambda: check_settings(session)),
        ]
        for step, run in steps:
            started = time.monotonic()
            run()
            print("ok: %s (%.1f s)" % (step, time.monotonic() - started), flush=True)
    except (Failure, OSError, subprocess.SubprocessError) as failure:
        print("FAILED at %s: %s" % (step, failure))
        if session:
            shot = os.path.join(args.work, "failure.png")
            session.screenshot(shot)
            print("screenshot: %s\nstatus record: %r" % (shot, session.records()))
        return 1
    finally:
        if session:
            session.stop()
    print("all window checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
