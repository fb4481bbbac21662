#!/usr/bin/python3
"""The window against the command line on the same files: a drop of a folder
on the window program, timed from the drop (the pointer released over the
window) to its final status text as the window's own status record shows it
(VEKTORA_TEST_STATUS_FILE, app/TestHook.h), against a whole `vektora-cli
convert --quiet` process over the same folder. Both verify every result.

    bench/window-vs-cli.py --window PATH --cli PATH [--runs N] DIR...

Each DIR's .vsmp files (sub-folders too) are copied to a temporary folder; the
window runs under Xvfb (the drag comes from the GUI test's drag source, with
real pointer moves, as in tests/gui/window_test.py) and stays open for all
runs of a set. The runs alternate which side goes first, the earlier results
are removed before each, and the ratio is the median of the per-run ratios
(paired runs, so that a slow spell of a shared machine cancels out). The
status record is polled every 2 ms. Needs what the window test needs (Xvfb,
xdotool, x11-utils, python3-gi, gir1.2-gtk-3.0).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gui"))
import window_test  # noqa: E402


def copy_set(source, target):
    count = 0
    for root, _, files in os.walk(source):
        for name in files:
            if name.lower().endswith(".vsmp"):
                folder = os.path.join(target, os.path.relpath(root, source))
                os.makedirs(folder, exist_ok=True)
                shutil.copyfile(os.path.join(root, name), os.path.join(folder, name))
                count += 1
    return count


def remove_results(folder):
    for root, dirs, _ in os.walk(folder):
        if "vsmp3" in dirs:
            shutil.rmtree(os.path.join(root, "vsmp3"))


def time_cli(cli, folder):
    started = time.monotonic()
    result = subprocess.run([cli, "convert", "--quiet", folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        raise RuntimeError("vektora-cli failed: " + result.stderr.decode())
    return elapsed


def time_window(session, folder, files):
    """From the drop to the final status text."""
    with open(session.uri_list, "w", encoding="utf-8") as f:
        f.write(folder + "\n")
    for _ in range(3):
        count = len(session.records())
        before = session.drag_log()
        _, sx, sy, sw, sh = session.window_geometry("vektora-drag-source")
        x, y = sx + sw // 2, sy + sh // 2
        tx, ty = session.logo_centre()
        session.xdotool("mousemove", x, y)
        time.sleep(0.1)
        session.xdotool("mousedown", 1)
        for _ in range(3):
            x += 4
            session.xdotool("mousemove", x, y)
            time.sleep(0.05)
        for i in range(1, 11):
            session.xdotool("mousemove", x + (tx - x) * i // 10, y + (ty - y) * i // 10)
            time.sleep(0.05)
        session.xdotool("mousemove", tx, ty)
        time.sleep(0.15)
        started = time.monotonic()
        session.xdotool("mouseup", 1)
        size = 0
        deadline = started + 600
        while time.monotonic() < deadline:
            now_size = os.path.getsize(session.status_file)
            if now_size != size:
                size = now_size
                texts = [r[1] for r in session.records()[count:] if r[0] == "text" and len(r) > 1]
                final = [t for t in texts if t != "Converting..."]
                if final:
                    elapsed = time.monotonic() - started
                    expected = window_test.MANY_CONVERTED % files if files > 1 else window_test.ONE_CONVERTED
                    if final[0] != expected:
                        raise RuntimeError("the window says: " + final[0])
                    return elapsed
            log = session.drag_log()[len(before):]
            if "failed" in log:
                break  # not dropped: again
            time.sleep(0.002)
        else:
            raise RuntimeError("the window did not finish")
    raise RuntimeError("three drags did not drop")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("sets", nargs="+")
    args = parser.parse_args()

    print("| Set | files | `convert` wall (median) | window, drop to final status (median) | window / `convert` "
          "(median of paired runs; range) |")
    print("|---|---|---|---|---|")
    for source in args.sets:
        work = tempfile.mkdtemp(prefix="vektora-window-bench-")
        try:
            folder = os.path.join(work, "set")
            files = copy_set(source, folder)
            options = argparse.Namespace(program=args.window, work=work, screenshot=None)
            session = window_test.Session(options)
            try:
                session.start_drag_source()
                window_test.check_start(session)
                cli_times, window_times, ratios = [], [], []
                for run in range(args.runs):
                    order = ["cli", "window"] if run % 2 == 0 else ["window", "cli"]
                    times = {}
                    for side in order:
                        remove_results(folder)
                        time.sleep(0.5)
                        if side == "cli":
                            times[side] = time_cli(args.cli, folder)
                        else:
                            times[side] = time_window(session, folder, files)
                    cli_times.append(times["cli"])
                    window_times.append(times["window"])
                    ratios.append(times["window"] / times["cli"])
                    print("  run %d: convert %.3f s, window %.3f s, ratio %.2f" %
                          (run + 1, times["cli"], times["window"], ratios[-1]), file=sys.stderr, flush=True)
            finally:
                session.stop()
            print("| %s | %d | %.3f s | %.3f s | %.2f (%.2f to %.2f) |" %
                  (os.path.basename(os.path.normpath(source)), files, statistics.median(cli_times),
                   statistics.median(window_times), statistics.median(ratios), min(ratios), max(ratios)), flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
