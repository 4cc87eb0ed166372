"""The desktop the script tests start the real program on: a session environment of its own, an X
display (Xvfb), a Wayland display (a headless weston), waiting, and a port where nothing answers.

The smoke, Wayland and package tests share it, so a display is set up one way everywhere.
"""

import os
import select
import socket
import subprocess
import time

SKIP = 77

# What the caller's own session would leak into the program's: its display, input method, scaling
# and the XDG folders the program must not write to.
SESSION_VARIABLES = ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_IM_MODULE", "XMODIFIERS", "SUDO_USER",
                     "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XAUTHORITY", "QT_SCALE_FACTOR",
                     "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI")


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def wait_for(what, predicate, timeout, program=None, step=0.1):
    """predicate's first true answer; a Failure when the time is up or the program ended first."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if program is not None and program.poll() is not None:
            raise Failure("the program ended (status %s) while waiting for %s" % (program.returncode, what))
        if time.monotonic() > deadline:
            raise Failure("no %s within %d s" % (what, timeout))
        time.sleep(step)


def closed_port():
    """A loopback port nothing listens on, for addresses the program must not reach."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def session_env(work):
    """A session of its own under work: an empty home and a private runtime folder, nothing of the
    caller's display or input method, and a UTF-8 locale where none is set."""
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    os.makedirs(home, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in SESSION_VARIABLES}
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime)
    if not any(env.get(k) for k in ("LC_ALL", "LC_CTYPE", "LANG")):
        env["LANG"] = "C.UTF-8"
    return env


def stop_process(process, timeout=10):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Xvfb:
    """An X display of 1280×800; the server picks a free number and says it."""

    def __init__(self, log_path=None):
        self.log_path = log_path
        self.process = None
        self.number = None
        self._log = None

    @property
    def display(self):
        return ":" + self.number

    def start(self):
        read_end, write_end = os.pipe()
        self._log = open(self.log_path, "w") if self.log_path else subprocess.DEVNULL
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self._log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise Failure("Xvfb did not start within 30 s")
                piece = os.read(read_end, 16)
                if not piece:
                    raise Failure("Xvfb ended at start" + ("; see " + self.log_path if self.log_path else ""))
                number += piece
        finally:
            os.close(read_end)
        self.number = number.decode().strip()
        return self.display

    def stop(self):
        stop_process(self.process)
        if self._log not in (None, subprocess.DEVNULL):
            self._log.close()
        self._log = None


def start_weston(env, socket_name, log_path):
    """A headless weston of 1280×800 serving socket_name in env's runtime folder."""
    with open(log_path, "wb") as wlog:
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket_name,
                                   "--width=1280", "--height=800", "--idle-time=0"],
                                  env=env, stdout=wlog, stderr=subprocess.STDOUT)
    path = os.path.join(env["XDG_RUNTIME_DIR"], socket_name)
    wait_for("weston's socket", lambda: os.path.exists(path) or weston.poll() is not None, 30)
    if weston.poll() is not None:
        raise Failure("weston ended at start; see " + log_path)
    return weston
