#!/usr/bin/env python3
"""Instructions a key costs in the running program, counted by callgrind: exact where the CPU clock
of the perf kit (../shared/perf) moves by ±20 % from run to run. It starts PROGRAM (qinghe or
featherpad) under callgrind on a private X display through the kit's harness, opens FILE (a file in
$QH_PERF_WORK/files, as measure.py takes it), moves the caret to the end or the start, and counts
from the first of the kit's 200 typed letters until the program is idle again. Keys come every
150 ms so that each is handled before the next, under callgrind too; our auto-save then runs about
once per 7 keys instead of once per 33, so read its share (Manuscript::tick) apart.

  QH_PROGRAM=build/qinghe scripts/keys-callgrind.py qinghe big.txt end /tmp/cg-end.out
  callgrind_annotate --inclusive=yes /tmp/cg-end.out.1 | head -40

Counts only user space: the kernel's part (X, the auto-save's write) is in the kit's CPU figures."""
import os
import shutil
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
kit = os.environ.get("QH_PERF_KIT", os.path.join(here, "..", "..", "shared", "perf"))
sys.path.insert(0, kit)
os.environ.setdefault("QH_PERF_WORK", "/tmp/qh-perf")
import measure as M  # noqa: E402
from harness import DISPLAY, Session, proc_clock_ns, screenshot, visible_windows, win_geom, xdo  # noqa: E402


def main():
    if len(sys.argv) != 5 or sys.argv[3] not in ("end", "start"):
        sys.exit("usage: keys-callgrind.py qinghe|featherpad FILE end|start OUT")
    peer, name, where, out = sys.argv[1:5]
    work = os.environ["QH_PERF_WORK"]
    rundir = os.path.join(work, "runs", "callgrind-" + peer)
    base = os.path.join(work, "base", peer)
    session = Session(rundir, base if os.path.isdir(base) else None)
    try:
        path = os.path.join(rundir, name)
        shutil.copy(os.path.join(work, "files", name), path)
        # Instrumented only from the first key: the start runs at full speed.
        valgrind = ["valgrind", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + out]
        if peer == "qinghe":
            program = os.path.abspath(os.environ["QH_PROGRAM"])
            # The kit's script lays out the application folder; the program itself starts here.
            subprocess.run(["bash", os.path.join(kit, "qinghe-on.sh"), path],
                           env={**os.environ, "QH_PROGRAM": "/bin/true"}, check=True)
            app = os.path.join(rundir, "app")
            shutil.copy(program, os.path.join(app, "qinghe"))
            session.rundir = app
            pid = session.launch(valgrind + [os.path.join(app, "qinghe")], {})
        else:
            pid = session.launch(valgrind + [peer, path], {})
        root = subprocess.run(["xwininfo", "-root", "-display", DISPLAY], capture_output=True,
                              text=True).stdout.split("Window id: ")[1].split()[0]
        window, deadline = None, time.time() + 600
        while not window:
            if time.time() > deadline:
                sys.exit("no window")
            for w in visible_windows(pid):
                g = win_geom(w)
                if w != str(int(root, 16)) and g.get("WIDTH", 0) >= 300 and g.get("HEIGHT", 0) >= 200:
                    window = w
            time.sleep(0.5)
        M.wait_settled(pid, M.now(), 900)
        g, click = win_geom(window), M.PEERS[peer]["click"]
        xdo("mousemove", str(g["X"] + click[0]), str(g["Y"] + click[1]))
        time.sleep(0.5)
        xdo("click", "1")
        M.wait_settled(pid, M.now(), 900)
        xdo("key", "ctrl+End" if where == "end" else "ctrl+Home")
        M.wait_settled(pid, M.now(), 900)
        subprocess.run(["callgrind_control", "-i", "on", str(pid)], capture_output=True, check=True)
        before = proc_clock_ns(pid)
        subprocess.run(["xdotool", "type", "--delay", "150", M.TYPED], env={**os.environ, "DISPLAY": DISPLAY})
        M.wait_settled(pid, M.now(), 900)
        subprocess.run(["callgrind_control", "-d", str(pid)], capture_output=True, check=True)
        screenshot(out + ".png")
        print("CPU ms a key under callgrind: %.1f; counts in %s.1" % ((proc_clock_ns(pid) - before) / 2e8, out))
    finally:
        session.stop()


if __name__ == "__main__":
    main()
