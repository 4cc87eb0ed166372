#!/usr/bin/env python3
"""The installed program on a real X display, used as a person would use it.

smoke.py <built program> <source folder> <artefact folder>

1. Installs the program with scripts/install.sh into a temporary home, next to a prepared library
   (a book whose GBK chapter is named in "最后打开", a phrase library of two categories), and checks
   the desktop menu entry and icon.
2. Starts it from the menu entry under Xvfb, waits for the main window, clicks into the editor,
   types, and checks that the auto-save put the text into the chapter file in code page 936.
   Leaves through the 文件 menu and expects the program to end cleanly. Starts it again with a save
   interval of an hour, types, sends SIGTERM and checks that the typed text reached the file.
3. Starts a copy in an empty application folder whose site setting points at a loopback server,
   and checks that the first-run download brings the phrase library: the category files arrive in
   "late", the box "更新完成!" is confirmed with Return, and "late.cab" is gone afterwards.

Screenshots (PNG, taken with ImageMagick's import) are kept in the artefact folder;
main-window.png is the one the README shows. Exits 77 (skipped) when Xvfb or xdotool is missing.
"""

import http.server
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
CAPTION = "青禾写作辅助软件"
BOOK = "青禾小记"
CHAPTER = "第一章 春耕"
TYPED = "smoke test 2013"

CHAPTER_TEXT = (
    "　　清晨的雾气还没有散尽，河对岸的稻田里已经有人弯着腰插秧了。\r\n"
    "　　林小禾把竹篮放在田埂上，卷起裤腿，一脚踩进微凉的泥水里。她记得父亲说过，"
    "秧苗要插得直，行距要匀，这样到了秋天，风吹过来的时候，整片田才会像一块绿色的绸缎。\r\n"
    "　　远处传来几声牛叫，村口的老槐树下，几个孩子正追着一只花狗跑来跑去。\r\n"
    "　　“小禾，歇一会儿吧！”隔壁的王婶在田那头喊她。\r\n"
    "　　她直起腰，抹了一把额头上的汗，笑着摇了摇头。今天要把这一亩田插完，明天还要进城去卖菜。"
)

# Neighbours of the chapter in the library; a save must leave them as they are.
OTHER_CHAPTERS = {
    os.path.join(BOOK, "后记.txt"): "　　写完这本书的时候，窗外正下着雪。\r\n",
    os.path.join(BOOK, "卷二 秋收", "第三章 稻香.txt"): "　　九月的风里满是稻子的香味。\r\n",
    os.path.join("山城旧事", "序章.txt"): "　　山城的雨总是下得很慢。\r\n",
}

# Two categories already in the library of the first start, and two others served by the site.
LOCAL_CATEGORIES = {
    "比喻.txt": "月光像水一样泻在小路上\r\n她的笑声像山间的泉水\r\n",
    "景物描写.txt": "远山如黛，近水含烟\r\n夕阳把河面染成了金红色\r\n",
}
SERVED_CATEGORIES = {
    "人物描写.txt": "他的眉毛浓得像两把刷子\r\n她眼睛里总带着一点笑意\r\n",
    "心理描写.txt": "他心里七上八下，像揣着一只兔子\r\n一股暖流涌上她的心头\r\n",
}


class Failure(Exception):
    pass


# Faults that do not stop the run: reported together at the end, and the test fails.
PROBLEMS = []


def problem(message):
    log("PROBLEM: " + message)
    PROBLEMS.append(message)


def log(message):
    print(message, flush=True)


# ---------------------------------------------------------------- desktop entry


def desktop_string(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def exec_arguments(value):
    """The argument list of an Exec key, quoting and field codes as the desktop entry rules say."""
    text, args, current, quoted, has_arg, i = desktop_string(value), [], [], False, False, 0
    while i < len(text):
        c = text[i]
        if c == "%" and i + 1 < len(text):
            # Menus expand field codes before they split the line, inside quotes too.
            if text[i + 1] == "%":
                current.append("%")
                has_arg = True
            i += 1  # a field code expands to nothing when no files are given
        elif quoted:
            if c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
                current.append(text[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                current.append(c)
        elif c == '"':
            quoted = has_arg = True
        elif c in " \t":
            if has_arg:
                args.append("".join(current))
            current, has_arg = [], False
        else:
            current.append(c)
            has_arg = True
        i += 1
    if quoted:
        raise Failure("Exec has an unclosed quote: " + value)
    if has_arg:
        args.append("".join(current))
    return args


def read_desktop_entry(path):
    group, entry = None, {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line.strip("[]")
                continue
            if group == "Desktop Entry" and "=" in line:
                key, value = line.split("=", 1)
                entry[key.strip()] = value.strip()
    return entry


# ---------------------------------------------------------------- cabinet


def cabinet(files):
    """An uncompressed Microsoft cabinet of the given {name: bytes}, names in code page 936."""
    names = [name.encode("gbk") + b"\0" for name in files]
    blobs = list(files.values())
    entries_size = sum(16 + len(n) for n in names)
    header_size, folder_size = 36, 8
    first_data = header_size + folder_size + entries_size
    payload = b"".join(blobs)
    blocks = [payload[i:i + 32768] for i in range(0, len(payload), 32768)] or [b""]
    data = b"".join(struct.pack("<IHH", 0, len(b), len(b)) + b for b in blocks)
    total = first_data + len(data)
    t = time.localtime()
    date = ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday
    clock = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)
    out = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, header_size + folder_size, 0, 3, 1, 1, len(files), 0,
                                2013, 0)
    out += struct.pack("<IHH", first_data, len(blocks), 0)
    offset = 0
    for name, blob in zip(names, blobs):
        out += struct.pack("<IIHHHH", len(blob), offset, 0, date, clock, 0x20) + name
        offset += len(blob)
    return out + data


class Site(http.server.ThreadingHTTPServer):
    """The maker's site on loopback: the phrase library at /down/late.cab, nothing else."""

    daemon_threads = True

    def __init__(self, body):
        self.body = body
        self.requests = []
        super().__init__(("127.0.0.1", 0), SiteHandler)


class SiteHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.requests.append((self.path, self.headers.get("Cookie")))
        if self.path == "/down/late.cab":
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.ms-cab-compressed")
            self.send_header("Content-Length", str(len(self.server.body)))
            self.end_headers()
            self.wfile.write(self.server.body)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


# ---------------------------------------------------------------- the display


class Display:
    def __init__(self, work, artefacts):
        self.work = work
        self.artefacts = artefacts
        self.xvfb = None
        self.xvfb_log = None
        self.env = None

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb_log = open(os.path.join(self.work, "xvfb.log"), "w")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.xvfb_log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise Failure("Xvfb did not start within 30 s")
            piece = os.read(read_end, 16)
            if not piece:
                raise Failure("Xvfb ended at start; see xvfb.log")
            number += piece
        os.close(read_end)
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY", "SUDO_USER",
                            "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XAUTHORITY", "QT_SCALE_FACTOR",
                            "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI")}
        env.update(DISPLAY=":" + number.decode().strip(), HOME=home, XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="xcb")
        if not any(env.get(k) for k in ("LC_ALL", "LC_CTYPE", "LANG")):
            env["LANG"] = "C.UTF-8"
        self.env = env
        log("display " + env["DISPLAY"])

    def stop(self):
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if self.xvfb_log:
            self.xvfb_log.close()

    def run(self, *args, check=True, timeout=20):
        done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr.strip()))
        return done.stdout

    def windows(self, name):
        """Visible windows whose title starts with name (xdotool matches a regular expression)."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(name), check=False)
        return [w for w in out.split() if w.isdigit()]

    def title(self, window):
        """The caption a desktop shows: _NET_WM_NAME where set, else WM_NAME."""
        return self.run("xdotool", "getwindowname", window, check=False).rstrip("\n")

    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def focus(self, window):
        # No window manager: the program gets the keyboard by being given the input focus.
        self.run("xdotool", "windowraise", window, check=False)
        self.run("xdotool", "windowfocus", window)

    def screenshot(self, name, window=None):
        """The screen, or the part a window covers, as a PNG in the artefact folder.

        ImageMagick's import rather than xwd: with windows of several visuals on the screen (Qt's
        popups and dialogs) xwd -root leaves some of them black."""
        if not shutil.which("import"):
            log("no screenshot %s: ImageMagick's import is not installed" % name)
            return None
        path = os.path.join(self.artefacts, name)
        args = ["import", "-silent", "-window", "root", "-strip"]
        if window:
            x, y, w, h = self.geometry(window)
            args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        self.run(*args, path, timeout=30)
        log("screenshot: " + path)
        return path


    def failure_screenshot(self, name):
        """What the screen showed when a check failed; its own failure must not hide that one."""
        try:
            self.screenshot(name)
        except (Failure, OSError, subprocess.SubprocessError) as why:
            log("no screenshot %s: %s" % (name, why))


def wait_for(what, predicate, timeout, program=None, step=0.1):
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


class Program:
    """One run of the program, its output kept in a log file."""

    def __init__(self, display, args, cwd, log_name):
        self.display = display
        self.log_path = os.path.join(display.work, log_name)
        self.log_file = open(self.log_path, "w")
        self.process = subprocess.Popen(args, cwd=cwd, env=display.env, stdout=self.log_file,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def poll(self):
        return self.process.poll()

    @property
    def returncode(self):
        return self.process.returncode

    def output(self):
        self.log_file.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def main_window(self, timeout=30):
        return wait_for("main window \"%s\"" % CAPTION, lambda: self.display.windows(CAPTION), timeout, self)[0]

    def quit_through_menu(self, window):
        """文件(&F) → 退出(&X), by keyboard; the program must end by itself, with status 0."""
        for _ in range(3):
            self.display.focus(window)
            self.display.run("xdotool", "key", "--clearmodifiers", "alt+f")
            time.sleep(0.3)
            self.display.run("xdotool", "key", "x")
            try:
                self.process.wait(10)
                break
            except subprocess.TimeoutExpired:
                self.display.run("xdotool", "key", "Escape", "Escape")  # a menu that stayed open
        else:
            raise Failure("the program did not end after 文件 → 退出")
        if self.process.returncode != 0:
            raise Failure("the program ended with status %d" % self.process.returncode)


# ---------------------------------------------------------------- the checks


def write_gbk(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))


def write_config(appdir, port):
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n" % (BOOK, CHAPTER, port))


def check_install(source, program, display, appdir):
    home = display.env["HOME"]
    for name, text in LOCAL_CATEGORIES.items():
        write_gbk(os.path.join(appdir, "late", name), text)
    done = subprocess.run(["bash", os.path.join(source, "scripts", "install.sh"), program, appdir],
                          env=display.env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise Failure("install.sh failed: " + done.stdout + done.stderr)
    installed = os.path.join(appdir, "qinghe")
    if not os.access(installed, os.X_OK):
        raise Failure("install.sh left no program in " + appdir)
    if sorted(os.listdir(os.path.join(appdir, "late"))) != sorted(LOCAL_CATEGORIES):
        raise Failure("install.sh changed an existing phrase library")

    entry_path = os.path.join(home, ".local", "share", "applications", "qinghe.desktop")
    icon_path = os.path.join(home, ".local", "share", "icons", "hicolor", "scalable", "apps", "qinghe.svg")
    if not os.path.isfile(entry_path):
        raise Failure("no desktop entry at " + entry_path)
    if shutil.which("desktop-file-validate"):
        checked = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        if checked.returncode != 0 or "error" in checked.stdout:
            raise Failure("the desktop entry is not valid: " + checked.stdout + checked.stderr)
    entry = read_desktop_entry(entry_path)
    for key, want in (("Type", "Application"), ("Icon", "qinghe"), ("Terminal", "false"), ("StartupWMClass", "qinghe")):
        if entry.get(key) != want:
            raise Failure("desktop entry has %s=%r, expected %r" % (key, entry.get(key), want))
    if not entry.get("Name"):
        raise Failure("desktop entry has no Name")
    args = exec_arguments(entry.get("Exec", ""))
    if args != [installed]:
        raise Failure("desktop entry runs %r, expected the installed program %r" % (args, installed))
    if desktop_string(entry.get("Path", "")) != appdir:
        raise Failure("desktop entry runs in %r, expected %r" % (entry.get("Path"), appdir))
    with open(icon_path, "rb") as a, open(os.path.join(source, "data", "icons", "qinghe.svg"), "rb") as b:
        if a.read() != b.read():
            raise Failure("the installed icon is not the program's icon")
    log("installed: %s, menu entry %s" % (installed, entry_path))
    return args, desktop_string(entry["Path"])


def check_typing(display, command, cwd, appdir):
    chapter = os.path.join(appdir, "Book", BOOK, CHAPTER + ".txt")
    write_gbk(chapter, CHAPTER_TEXT + "\r\n")
    for name, text in OTHER_CHAPTERS.items():
        write_gbk(os.path.join(appdir, "Book", name), text)
    program = Program(display, command, cwd, "first.log")
    try:
        window = program.main_window()
        title = display.title(window)
        if title != CAPTION:
            problem("the main window's caption is %r, not %r" % (title, CAPTION))
        # The class a menu entry's StartupWMClass names, and the window's own icon.
        if '"qinghe"' not in display.run("xprop", "-id", window, "WM_CLASS").split("=")[-1]:
            problem("the main window's class is not qinghe")
        if "_NET_WM_ICON(CARDINAL)" not in display.run("xprop", "-len", "64", "-id", window, "_NET_WM_ICON"):
            problem("the main window has no icon")
        # The splash has faded and the notice window, which finds no notice page, closes itself.
        wait_for("splash and notice windows to close",
                 lambda: not display.windows("loading") and not display.windows("系统消息"), 15, program)
        time.sleep(0.5)  # the last paint of the chapter
        display.screenshot("main-window.png", window)

        x, y, w, h = display.geometry(window)
        display.focus(window)
        # Text1 fills the right part of the client area, below the toolbar.
        display.run("xdotool", "mousemove", "--sync", str(x + w * 7 // 10), str(y + h * 6 // 10))
        display.run("xdotool", "click", "1")
        time.sleep(0.2)
        display.run("xdotool", "type", "--delay", "40", TYPED, timeout=30)

        def saved():
            with open(chapter, "rb") as f:
                data = f.read()
            return data if TYPED.encode() in data else None

        data = wait_for("auto-save of the typed text", saved, 15, program)
        display.screenshot("after-typing.png", window)
        try:
            text = data.decode("gbk")
        except UnicodeDecodeError:
            raise Failure("the saved chapter is not in code page 936")
        if CHAPTER_TEXT.encode("utf-8")[:6] in data:
            raise Failure("the saved chapter holds UTF-8")
        if text.replace(TYPED, "", 1) != CHAPTER_TEXT + "\r\n":
            raise Failure("the saved chapter is not the old text with the typed text in it: %r" % text[:200])
        log("typed text saved into %s in code page 936" % chapter)
        program.quit_through_menu(window)
        for name, text in OTHER_CHAPTERS.items():
            with open(os.path.join(appdir, "Book", name), "rb") as f:
                if f.read() != text.encode("gbk"):
                    problem("the chapter %s changed though it was never opened" % name)
    except Failure:
        display.failure_screenshot("failure-first-start.png")
        log(program.output())
        raise
    finally:
        program.kill()


def check_end_signal(display, command, cwd, appdir, port):
    """SIGTERM while typed text waits for an auto-save an hour away: the text reaches the file."""
    chapter = os.path.join(appdir, "Book", BOOK, CHAPTER + ".txt")
    write_gbk(chapter, CHAPTER_TEXT + "\r\n")
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n定时存档=3600\r\n" % (BOOK, CHAPTER, port))
    program = Program(display, command, cwd, "end-signal.log")
    typed = "before SIGTERM"
    try:
        window = program.main_window()
        wait_for("splash and notice windows to close",
                 lambda: not display.windows("loading") and not display.windows("系统消息"), 15, program)
        x, y, w, h = display.geometry(window)
        display.focus(window)
        display.run("xdotool", "mousemove", "--sync", str(x + w * 7 // 10), str(y + h * 6 // 10))
        display.run("xdotool", "click", "1")
        time.sleep(0.2)
        display.run("xdotool", "type", "--delay", "40", typed, timeout=30)
        time.sleep(0.5)
        with open(chapter, "rb") as f:
            if f.read() != (CHAPTER_TEXT + "\r\n").encode("gbk"):
                raise Failure("the chapter was saved before its interval of an hour")
        os.kill(program.process.pid, signal.SIGTERM)
        try:
            program.process.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after SIGTERM")
        if program.returncode != 0:
            raise Failure("after SIGTERM the program ended with status %d" % program.returncode)
        with open(chapter, "rb") as f:
            text = f.read().decode("gbk", errors="replace")
        if typed not in text or text.replace(typed, "", 1) != CHAPTER_TEXT + "\r\n":
            raise Failure("after SIGTERM the chapter does not hold the typed text: %r" % text[-80:])
        if os.path.exists(os.path.join(appdir, ".recovery")):
            problem("a recovery copy was left though the text was saved")
        log("SIGTERM with pending text: the text was saved, status 0")
    except Failure:
        display.failure_screenshot("failure-end-signal.png")
        log(program.output())
        raise
    finally:
        program.kill()


def check_first_run(display, installed, root):
    appdir = os.path.join(root, "新的应用目录")
    os.makedirs(appdir)
    shutil.copy2(installed, os.path.join(appdir, "qinghe"))
    served = {name: text.encode("gbk") for name, text in SERVED_CATEGORIES.items()}
    site = Site(cabinet(served))
    threading.Thread(target=site.serve_forever, daemon=True).start()
    write_config(appdir, site.server_address[1])
    late = os.path.join(appdir, "late")
    program = Program(display, [os.path.join(appdir, "qinghe")], appdir, "first-run.log")
    try:
        def arrived():
            try:
                return all(os.path.isfile(os.path.join(late, n)) for n in served)
            except OSError:
                return False

        wait_for("category files in late/", arrived, 30, program)
        box = wait_for("the box \"更新完成!\"", lambda: display.windows("提示"), 15, program)[0]
        if not display.windows(CAPTION):
            # The main window's load lets events run, and a loopback download can end inside it.
            log("NOTE: the download ended before the main window was shown")
        time.sleep(0.5)  # the box's first paint
        display.screenshot("update-done.png")
        display.focus(box)
        display.run("xdotool", "key", "Return")
        wait_for("the box to close", lambda: not display.windows("提示"), 10, program)
        window = program.main_window(10)
        wait_for("late.cab to be removed", lambda: not os.path.exists(os.path.join(appdir, "late.cab")), 10,
                 program)
        for name, data in served.items():
            with open(os.path.join(late, name), "rb") as f:
                if f.read() != data:
                    raise Failure("late/%s differs from the served category" % name)
        if sorted(os.listdir(late)) != sorted(served):
            raise Failure("late holds %r" % sorted(os.listdir(late)))
        cookies = [cookie for path, cookie in site.requests if path == "/down/late.cab"]
        if len(cookies) != 1 or not cookies[0]:
            raise Failure("the library was asked for %d times, cookies %r" % (len(cookies), cookies))
        log("first run: the library arrived in %s (cookie %s)" % (late, cookies[0]))
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-first-run.png")
        log(program.output())
        raise
    finally:
        program.kill()
        site.shutdown()
        site.server_close()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    program, source, artefacts = (os.path.abspath(a) for a in sys.argv[1:])
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            log("skipped: %s is not installed" % tool)
            return SKIP
    os.makedirs(artefacts, exist_ok=True)
    for old in os.listdir(artefacts):
        if old.endswith(".png"):
            os.remove(os.path.join(artefacts, old))
    start = time.monotonic()
    work = tempfile.mkdtemp(prefix="qinghe-smoke-")
    display = Display(work, artefacts)
    ok = False
    try:
        display.start()
        appdir = os.path.join(display.env["HOME"], "青禾写作")
        # The first start uses the site too, so the notice window never waits on a real host.
        idle = Site(b"")
        threading.Thread(target=idle.serve_forever, daemon=True).start()
        try:
            write_config(appdir, idle.server_address[1])
            command, cwd = check_install(source, program, display, appdir)
            check_typing(display, command, cwd, appdir)
            check_end_signal(display, command, cwd, appdir, idle.server_address[1])
        finally:
            idle.shutdown()
            idle.server_close()
        check_first_run(display, command[0], work)
        ok = not PROBLEMS
        for message in PROBLEMS:
            log("FAILED: " + message)
    except Failure as failure:
        log("FAILED: %s" % failure)
    finally:
        display.stop()
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            log("kept for inspection: " + work)
    log("smoke test: %.1f s" % (time.monotonic() - start))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
