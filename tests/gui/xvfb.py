#!/usr/bin/python3
"""An X server for the window tests: Xvfb on a display number it picks itself
(-displayfd, so parallel tests never race for one), 1440 x 900 pixels.

As a program it runs a command on such a server and returns its status:

    xvfb.py COMMAND [ARGUMENTS...]     (77 when Xvfb is not installed)
"""

import os
import shutil
import subprocess
import sys

SKIP = 77
SCREEN = "1440x900x24"


class XServer:
    def __init__(self, log_path=os.devnull):
        read_fd, write_fd = os.pipe()
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN, "-nolisten",
                                         "tcp"], pass_fds=[write_fd], stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.log.close()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed")
        return SKIP
    server = XServer()
    try:
        env = dict(os.environ, DISPLAY=server.display, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
