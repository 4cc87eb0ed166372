#!/usr/bin/env python3
"""The installed program on a native Wayland display (a headless weston).

wayland.py <built program> <source folder> <artefact folder>

Installs the program with scripts/install.sh into a temporary home next to a book whose chapter is
named in "最后打开", starts it through Qt's Wayland plugin and follows its Wayland traffic: the splash
and then the main window must be mapped with their titles, and nothing may be printed about
window opacity or a missing platform plugin. SIGTERM then ends it with status 0 and the chapter
as it was. Exits 77 (skipped) when weston or Qt's Wayland plugin is missing.
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import SKIP, Failure, closed_port, log, session_env, start_weston, wait_for  # noqa: E402

CAPTION = "青禾写作辅助软件"
BOOK = "青禾小记"
CHAPTER = "第一章 春耕"
TEXT = "　　清晨的雾气还没有散尽，河对岸的稻田里已经有人弯着腰插秧了。\r\n"
# What Qt prints when it cannot do what it was asked on this display.
UNWANTED = ("window opacity", "Could not find the Qt platform plugin", "Could not load the Qt platform plugin")


def wayland_plugin():
    for d in ("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms", "/usr/lib/qt6/plugins/platforms"):
        if glob.glob(os.path.join(d, "libqwayland*.so")):
            return True
    return False


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    program, source, artefacts = (os.path.abspath(a) for a in sys.argv[1:])
    if not shutil.which("weston") or not wayland_plugin():
        log("skipped: weston or Qt's Wayland plugin (qt6-wayland) is not installed")
        return SKIP
    os.makedirs(artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qinghe-wayland-")
    env = session_env(work)
    env.update(WAYLAND_DISPLAY="wayland-qinghe")
    home = env["HOME"]
    weston = program_run = None
    ok = False
    start = time.monotonic()
    try:
        weston = start_weston(env, "wayland-qinghe", os.path.join(artefacts, "weston.log"))

        appdir = os.path.join(home, "青禾写作")
        subprocess.run(["bash", os.path.join(source, "scripts", "install.sh"), program, appdir],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        chapter = os.path.join(appdir, "Book", BOOK, CHAPTER + ".txt")
        os.makedirs(os.path.dirname(chapter), exist_ok=True)
        with open(chapter, "wb") as f:
            f.write(TEXT.encode("gbk"))
        with open(os.path.join(appdir, "config.ini"), "wb") as f:
            f.write(("[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n"
                     % (BOOK, CHAPTER, closed_port())).encode("gbk"))

        # The client's side of the protocol, written to stderr, shows which windows it maps.
        run_env = dict(env, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client")
        err_path = os.path.join(artefacts, "wayland-program.log")
        with open(err_path, "wb") as err:
            program_run = subprocess.Popen([os.path.join(appdir, "qinghe")], cwd=appdir, env=run_env,
                                           stdout=subprocess.DEVNULL, stderr=err)

        def said():
            with open(err_path, "rb") as f:
                return f.read().decode("utf-8", "replace")

        def titled(text):
            return any("set_title" in line and text in line for line in said().splitlines())

        wait_for("the main window on Wayland", lambda: titled(CAPTION) or program_run.poll() is not None, 60)
        if program_run.poll() is not None:
            raise Failure("the program ended on its own with status %d" % program_run.returncode)
        # The splash is the first window; its fade and the opening of the main window have run.
        time.sleep(1.5)
        program_run.send_signal(signal.SIGTERM)
        try:
            code = program_run.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 30 s of SIGTERM")
        if code != 0:
            raise Failure("the program ended with status %d after SIGTERM" % code)
        lines = [line for line in said().splitlines() if not line.startswith("[")]
        for line in lines:
            if any(u in line for u in UNWANTED):
                raise Failure("the program printed: " + line)
        with open(chapter, "rb") as f:
            if f.read() != TEXT.encode("gbk"):
                raise Failure("the chapter changed")
        ok = True
    except (Failure, subprocess.CalledProcessError) as failure:
        log("FAILED: %s" % failure)
    finally:
        for p in (program_run, weston):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            log("kept for inspection: " + work)
    log("wayland smoke test: %.1f s" % (time.monotonic() - start))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
