#!/usr/bin/env python3
"""The Debian package made from this build, checked and started as an author would.

package.py <build folder> <artefact folder>

1. Makes the package with cpack from the build, and checks it: lintian (pedantic) reports no error and
   nothing about documentation, the unpacked tree passes appstreamcli validate-tree, the menu entry
   desktop-file-validate; the icon is there as PNG at every usual size (16 to 256, each the size it says) and as SVG.
2. Every library the program needs (its NEEDED entries, and the Qt plugins it loads: X11 platform,
   SVG pictures, SQLite) belongs to a package the Depends field declares.
3. Installs it with dpkg --root into a fresh root and starts its command on Xvfb with a home of its
   own (--version first: printed without a display or a folder set up): the command sets up ~/青禾写作 (the program, the starter phrase library) and the main window
   opens; SIGTERM ends it with status 0.
4. Installs a newer package over it; the next start replaces the program in ~/青禾写作 and leaves
   the author's chapter, settings and changed phrase library as they were. Removing and purging the
   package deletes none of the author's files.
Exits 77 (skipped) when a tool it needs is missing.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import SKIP, Failure, Xvfb, closed_port, log, session_env, wait_for  # noqa: E402

CAPTION = "青禾写作辅助软件"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# lintian's tags about hardening, the manual page, the copyright file and documentation.
UNWANTED_TAGS = r": qinghe: (hardening-\S*|\S*manpage|\S*manual-page|\S*copyright|\S*documentation|\S*changelog)"
TOOLS = ("cpack", "lintian", "appstreamcli", "desktop-file-validate", "dpkg-deb", "dpkg", "readelf", "ldd",
         "Xvfb", "xdotool")


def run(*args, **kw):
    kw.setdefault("check", True)
    kw.setdefault("capture_output", True)
    kw.setdefault("text", True)
    return subprocess.run(list(args), **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(path + " is not a PNG")
    return struct.unpack(">II", head[16:24])


def build_package(build, out):
    run("cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake"), cwd=build)
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    if len(debs) != 1:
        raise Failure("cpack made %s" % debs)
    return os.path.join(out, debs[0])


def check_package(deb, root):
    lint = run("lintian", "--no-tag-display-limit", "--pedantic", "--display-info", deb, check=False)
    # Errors, and at any level what Debian asks of a package's hardening and documentation.
    unwanted = [line for line in lint.stdout.splitlines()
                if line.startswith("E:") or re.search(UNWANTED_TAGS, line)]
    if unwanted or lint.returncode != 0:
        raise Failure("lintian: " + (" | ".join(unwanted) or lint.stderr.strip()))
    run("dpkg-deb", "-x", deb, root)
    share = os.path.join(root, "usr", "share")
    checked = run("appstreamcli", "validate-tree", "--no-net", "--pedantic", root, check=False)
    if checked.returncode != 0:
        raise Failure("appstreamcli validate-tree: " + checked.stdout + checked.stderr)
    checked = run("desktop-file-validate", os.path.join(share, "applications", "qinghe.desktop"), check=False)
    if checked.returncode != 0 or checked.stdout.strip():
        raise Failure("desktop-file-validate: " + checked.stdout + checked.stderr)
    for size in SIZES:
        png = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps", "qinghe.png")
        if not os.path.exists(png):
            raise Failure("no %d px icon" % size)
        if png_size(png) != (size, size):
            raise Failure("the %d px icon is %dx%d" % ((size,) + png_size(png)))
    if not os.path.exists(os.path.join(share, "icons", "hicolor", "scalable", "apps", "qinghe.svg")):
        raise Failure("no SVG icon")
    for name in ("usr/bin/qinghe", "usr/lib/qinghe/qinghe"):
        if not os.access(os.path.join(root, name), os.X_OK):
            raise Failure(name + " is missing or not executable")
    if not os.listdir(os.path.join(share, "qinghe", "late")):
        raise Failure("no starter phrase library")


def owner(path):
    """The installed package a file belongs to, trying the path as given and across the merged /usr."""
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):
        if p.startswith("/usr/lib/"):
            candidates.append(p[len("/usr"):])
        elif p.startswith("/lib/"):
            candidates.append("/usr" + p)
    for p in candidates:
        found = run("dpkg", "-S", p, check=False)
        if found.returncode == 0:
            return found.stdout.split(":")[0].split(",")[0].strip()
    raise Failure("no installed package holds " + path)


def check_libraries(deb, program):
    depends = run("dpkg-deb", "-f", deb, "Depends").stdout
    declared = {re.sub(r"[ (].*", "", alt.strip()) for part in depends.split(",") for alt in part.split("|")}
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run("readelf", "-d", program).stdout)
    if not needed:
        raise Failure("the program names no libraries")
    listed = run("ldd", program).stdout
    resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", listed, re.M))
    # The dynamic loader is listed by its path alone.
    resolved.update((os.path.basename(p), p) for p in re.findall(r"^\s*(/\S+) \(", listed, re.M))
    missing = []
    for lib in needed:
        if lib not in resolved:
            raise Failure("ldd does not resolve " + lib)
        package = owner(resolved[lib])
        if package not in declared:
            missing.append("%s (%s)" % (lib, package))
    # Plugins Qt loads by name at run time.
    plugins = run("qtpaths6", "--query", "QT_INSTALL_PLUGINS", check=False).stdout.strip() \
        or "/usr/lib/x86_64-linux-gnu/qt6/plugins"
    for plugin in ("platforms/libqxcb.so", "imageformats/libqsvg.so", "sqldrivers/libqsqlite.so"):
        package = owner(os.path.join(plugins, plugin))
        if package not in declared:
            missing.append("%s (%s)" % (plugin, package))
    if missing:
        raise Failure("needed but not declared in Depends: " + ", ".join(missing))


def fresh_root(path):
    os.makedirs(os.path.join(path, "var", "lib", "dpkg", "info"))
    os.makedirs(os.path.join(path, "var", "lib", "dpkg", "updates"))
    open(os.path.join(path, "var", "lib", "dpkg", "status"), "w").close()


def dpkg_root(root, *args):
    # The libraries are those of this system, checked above; the fresh root's database has none.
    run("dpkg", "--root=" + root, "--force-depends", "--log=/dev/null", *args)


def newer_package(deb, work):
    """The same package with a later version and a different program file."""
    tree = os.path.join(work, "newer")
    run("dpkg-deb", "-R", deb, tree)
    with open(os.path.join(tree, "usr", "lib", "qinghe", "qinghe"), "ab") as f:
        f.write(b"\0" * 64)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control) as f:
        text = f.read()
    with open(control, "w") as f:
        f.write(re.sub(r"^Version: .*$", "Version: 9999.0", text, flags=re.M))
    md5sums = os.path.join(tree, "DEBIAN", "md5sums")
    if os.path.exists(md5sums):
        os.remove(md5sums)
    out = os.path.join(work, "qinghe_9999.0_amd64.deb")
    run("dpkg-deb", "--root-owner-group", "-Zgzip", "-b", tree, out)
    return out


def snapshot(folder, leave_out):
    out = {}
    for here, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(here, name)
            rel = os.path.relpath(path, folder)
            if rel.split(os.sep)[0] in leave_out:
                continue
            with open(path, "rb") as f:
                out[rel] = f.read()
    return out


def start_and_end(root, home, env, display=None):
    """Starts the packaged command; waits for the main window (on the display) or the program's
    lock (offscreen), then ends it with SIGTERM and expects status 0."""
    appdir = os.path.join(home, "青禾写作")
    run_env = dict(env, HOME=home)
    if display:
        run_env.update(DISPLAY=":" + display.number)
    else:
        run_env.update(QT_QPA_PLATFORM="offscreen")
    program = subprocess.Popen([os.path.join(root, "usr", "bin", "qinghe")], cwd="/", env=run_env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        if display:
            def window():
                found = run("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(CAPTION),
                            env=run_env, check=False)
                return found.returncode == 0 or program.poll() is not None
            wait_for("the main window", window, 60)
        else:
            wait_for("the program's lock", lambda: os.path.exists(os.path.join(appdir, "qinghe.lock"))
                     or program.poll() is not None, 60)
            time.sleep(1)
        if program.poll() is not None:
            raise Failure("the program ended on its own (%d): %s" % (program.returncode, program.stderr.read()))
        program.send_signal(signal.SIGTERM)
        code = program.wait(30)
        if code != 0:
            raise Failure("SIGTERM ended the program with status %d" % code)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, artefacts = (os.path.abspath(a) for a in sys.argv[1:])
    for tool in TOOLS:
        if not shutil.which(tool):
            log("skipped: %s is not installed" % tool)
            return SKIP
    os.makedirs(artefacts, exist_ok=True)
    start = time.monotonic()
    work = tempfile.mkdtemp(prefix="qinghe-package-")
    display = Xvfb()
    ok = False
    try:
        deb = build_package(build, os.path.join(work, "out"))
        shutil.copy(deb, artefacts)
        check_package(deb, os.path.join(work, "contents"))
        check_libraries(deb, os.path.join(work, "contents", "usr", "lib", "qinghe", "qinghe"))
        log("package checked: %.1f s" % (time.monotonic() - start))

        root = os.path.join(work, "root")
        fresh_root(root)
        dpkg_root(root, "-i", deb)
        env = session_env(work)
        home = env["HOME"]
        appdir = os.path.join(home, "青禾写作")
        # --version through the packaged command: said on the terminal, with no display and no
        # application folder made for it.
        said = run(os.path.join(root, "usr", "bin", "qinghe"), "--version", env=dict(env, QT_QPA_PLATFORM="xcb"))
        if not said.stdout.startswith("青禾写作 (qinghe) ") or os.path.exists(appdir):
            raise Failure("qinghe --version: %r, application folder made: %s" % (said.stdout, os.path.exists(appdir)))
        # The only file there before the first start: the site on a closed port, so nothing leaves
        # the machine.
        os.makedirs(appdir)
        with open(os.path.join(appdir, "config.ini"), "wb") as f:
            f.write(("[config]\r\n网站=http://127.0.0.1:%d\r\n" % closed_port()).encode("gbk"))

        display.start()
        start_and_end(root, home, env, display)
        packaged = os.path.join(root, "usr", "lib", "qinghe", "qinghe")
        with open(packaged, "rb") as a, open(os.path.join(appdir, "qinghe"), "rb") as b:
            if a.read() != b.read():
                raise Failure("the first start did not put the packaged program into ~/青禾写作")
        starter = sorted(os.listdir(os.path.join(root, "usr", "share", "qinghe", "late")))
        if sorted(os.listdir(os.path.join(appdir, "late"))) != starter:
            raise Failure("the starter phrase library is not in ~/青禾写作/late")
        lists = sorted(os.listdir(os.path.join(root, "usr", "share", "qinghe", "checks")))
        if sorted(os.listdir(os.path.join(appdir, "checks"))) != lists:
            raise Failure("the starter word lists are not in ~/青禾写作/checks")
        log("first start from the package: %.1f s" % (time.monotonic() - start))

        # The author's work, and a phrase category the author changed.
        chapter = os.path.join(appdir, "Book", "青禾小记", "第一章.txt")
        os.makedirs(os.path.dirname(chapter), exist_ok=True)
        with open(chapter, "wb") as f:
            f.write("　　清晨的雾气还没有散尽。\r\n".encode("gbk"))
        with open(os.path.join(appdir, "late", starter[0]), "ab") as f:
            f.write("作者自己加的词条\r\n".encode("gbk"))
        # A list the author edited and one the author deleted stay so after an update.
        with open(os.path.join(appdir, "checks", "敏感词.txt"), "ab") as f:
            f.write("某词\t禁止\r\n".encode("gbk"))
        os.remove(os.path.join(appdir, "checks", "错别字.txt"))
        # What the command must leave alone: the author's chapter and phrase library (the program
        # itself keeps its settings and databases beside them).
        def authors():
            return {k: v for k, v in snapshot(appdir, set()).items() if k.split(os.sep)[0] in ("Book", "late", "checks")}

        kept = authors()

        dpkg_root(root, "-i", newer_package(deb, work))
        start_and_end(root, home, env)
        with open(packaged, "rb") as a, open(os.path.join(appdir, "qinghe"), "rb") as b:
            if a.read() != b.read():
                raise Failure("the newer packaged program did not replace the copy in ~/青禾写作")
        after = authors()
        changed = sorted(k for k in set(kept) | set(after) if kept.get(k) != after.get(k))
        if changed:
            raise Failure("the update's start changed " + ", ".join(changed))
        if [n for n in os.listdir(appdir) if n.startswith(".qinghe.")]:
            raise Failure("a temporary copy of the program was left in ~/青禾写作")

        everything = snapshot(appdir, set())
        dpkg_root(root, "--purge", "qinghe")
        if os.path.exists(os.path.join(root, "usr", "bin", "qinghe")):
            raise Failure("the command is still there after removal")
        if snapshot(appdir, set()) != everything:
            raise Failure("removing the package changed ~/青禾写作")
        ok = True
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        detail = getattr(failure, "stderr", None)
        log("FAILED: %s%s" % (failure, (": " + detail) if detail else ""))
    finally:
        display.stop()
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            log("kept for inspection: " + work)
    log("package test: %.1f s" % (time.monotonic() - start))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
