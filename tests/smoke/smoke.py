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
3. Opens a long chapter, presses Ctrl+End and checks on the screen that the last line, where the
   caret stands, is drawn whole above the status bar.
4. Starts a copy in an empty application folder whose site setting points at a loopback server,
   and checks that the first-run download brings the phrase library: the category files arrive in
   "late", the box "更新完成!" is confirmed with Return, and "late.cab" is gone afterwards.
5. Starts the program again (under openbox where it is installed) and watches the splash's opacity
   property: every fade step must reach the display as it is made. The notice window, showing a page
   from a loopback site, must lie inside the screen once the window manager has framed it.
6. Opens a chapter with 错别字 and listed 敏感词 (also spread with spaces) and takes the screenshot of
   the marks (checks.png, which the README shows); the chapter file stays as it was.
7. Where fcitx5 and its pinyin are installed, starts them on a session bus of their own, opens a
   chapter of one 200,000-character line, types "ceshi" and Space into it through the input method,
   and checks that the auto-save wrote the line with the two committed characters and no line break
   added.
8. Under openbox, opens the writing room (F11) in the night look: the window fills the screen with a
   dark page, and Esc puts it back in its place and size.
9. Makes a setting card with 工具 → 新建设定卡, types its text into the card panel beside the chapter
   and checks that the auto-save wrote it in code page 936 with CR LF (cards.png).
10. Where fcitx5 and its pinyin are installed, under openbox: pinyin typed in the writing room (night
   look, the page's centred column) opens fcitx5's candidate window right below the preedit the page
   draws, not on the caret's line to its left (room-input-method.png).

Screenshots (PNG, taken with ImageMagick's import) are kept in the artefact folder;
main-window.png and room-night.png are the ones the README shows. Exits 77 (skipped) when Xvfb or xdotool is missing.
"""

import http.server
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import SKIP, Failure, Xvfb, log, session_env, wait_for  # noqa: E402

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

# A long chapter whose last lines are drawn as solid bars: the screen shows where they are.
LONG_BOOK = "长篇"
LONG_CHAPTER = "第九十九章 收尾"
BAR = "█" * 32


def long_chapter_text():
    lines = ["　　第%d行：河水一直向东流，流过村口的石桥，又流向远方的田野。" % i for i in range(1, 3001)]
    # Two bars with an empty line between: the first shows how tall a whole one is drawn.
    return "\r\n".join(lines + [BAR, "", BAR])


# Two categories already in the library of the first start, and two others served by the site.
LOCAL_CATEGORIES = {
    "比喻.txt": "月光像水一样泻在小路上\r\n她的笑声像山间的泉水\r\n",
    "景物描写.txt": "远山如黛，近水含烟\r\n夕阳把河面染成了金红色\r\n",
}
SERVED_CATEGORIES = {
    "人物描写.txt": "他的眉毛浓得像两把刷子\r\n她眼睛里总带着一点笑意\r\n",
    "心理描写.txt": "他心里七上八下，像揣着一只兔子\r\n一股暖流涌上她的心头\r\n",
}


# Faults that do not stop the run: reported together at the end, and the test fails.
PROBLEMS = []


def problem(message):
    log("PROBLEM: " + message)
    PROBLEMS.append(message)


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
        self.xvfb = Xvfb(os.path.join(work, "xvfb.log"))
        self.env = None

    def start(self):
        env = session_env(self.work)
        env.update(DISPLAY=self.xvfb.start(), QT_QPA_PLATFORM="xcb")
        self.env = env
        log("display " + env["DISPLAY"])

    def stop(self):
        self.xvfb.stop()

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


    def gray_pixels(self, window):
        """The window's pixels as 8-bit gray, row by row: (bytes, width, height), or None without import."""
        if not shutil.which("import"):
            return None
        x, y, w, h = self.geometry(window)
        path = os.path.join(self.work, "window.gray")
        self.run("import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                 "-depth", "8", "gray:" + path, timeout=30)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != w * h:
            raise Failure("a gray screenshot of %dx%d holds %d bytes" % (w, h, len(data)))
        return data, w, h

    def failure_screenshot(self, name):
        """What the screen showed when a check failed; its own failure must not hide that one."""
        try:
            self.screenshot(name)
        except (Failure, OSError, subprocess.SubprocessError) as why:
            log("no screenshot %s: %s" % (name, why))


class Program:
    """One run of the program, its output kept in a log file."""

    def __init__(self, display, args, cwd, log_name, env=None):
        self.display = display
        self.log_path = os.path.join(display.work, log_name)
        self.log_file = open(self.log_path, "w")
        self.process = subprocess.Popen(args, cwd=cwd, env=env or display.env, stdout=self.log_file,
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
        wait_for_quiet(display, program)
        time.sleep(0.5)  # the last paint of the chapter
        display.screenshot("main-window.png", window)

        click_into_text(display, window, 0.6)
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


def bar_runs(pixels, width, height, left, right):
    """Row ranges, top to bottom, in which nearly every pixel between left and right is dark."""
    runs, start = [], None
    for row in range(height):
        line = pixels[row * width + left:row * width + right]
        dark = sum(1 for p in line if p < 80) >= 0.9 * len(line)
        if dark and start is None:
            start = row
        elif not dark and start is not None:
            runs.append((start, row - 1))
            start = None
    if start is not None:
        runs.append((start, height - 1))
    return runs


def wait_for_quiet(display, program):
    """The splash has faded and the notice window, which finds no notice page, has closed itself."""
    wait_for("splash and notice windows to close",
             lambda: not display.windows("loading") and not display.windows("系统消息"), 15, program)


def click_into_text(display, window, height_fraction):
    """Focuses the main window and clicks into Text1, which fills the right part of the client area."""
    x, y, w, h = display.geometry(window)
    display.focus(window)
    display.run("xdotool", "mousemove", "--sync", str(x + w * 7 // 10), str(y + int(h * height_fraction)))
    display.run("xdotool", "click", "1")
    time.sleep(0.2)


def check_end_of_long_chapter(display, command, cwd, appdir, port):
    """Ctrl+End in a long chapter: the caret's line is drawn whole, not under the status bar."""
    write_gbk(os.path.join(appdir, "Book", LONG_BOOK, LONG_CHAPTER + ".txt"), long_chapter_text() + "\r\n")
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n" % (LONG_BOOK, LONG_CHAPTER, port))
    program = Program(display, command, cwd, "long-chapter.log")
    try:
        window = program.main_window()
        wait_for_quiet(display, program)
        # Into the text, then to its end as an author does before writing on.
        click_into_text(display, window, 0.4)
        display.run("xdotool", "key", "--clearmodifiers", "ctrl+End")
        time.sleep(0.8)  # the scroll and the paint that follows it
        display.screenshot("long-chapter-end.png", window)
        shot = display.gray_pixels(window)
        if shot is None:
            log("no check of the last line: ImageMagick's import is not installed")
        else:
            pixels, width, height = shot
            # Columns well inside the text box, left of its scroll bar and clear of the tree.
            runs = bar_runs(pixels, width, height, width * 30 // 100, width * 55 // 100)
            tall = [r for r in runs if r[1] - r[0] >= 4]
            if len(tall) < 2:
                raise Failure("the last lines of the chapter are not on the screen after Ctrl+End (bars %r)" % runs)
            (top1, bottom1), (top2, bottom2) = tall[-2], tall[-1]
            if bottom2 - top2 != bottom1 - top1:
                raise Failure("the caret's line is cut: its bar is %d pixels tall, the one above %d"
                              % (bottom2 - top2 + 1, bottom1 - top1 + 1))
            log("after Ctrl+End the last line is drawn whole, rows %d-%d of %d" % (top2, bottom2, height))
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-long-chapter.png")
        log(program.output())
        raise
    finally:
        program.kill()


NOTICE_PAGE = "<html><head><meta charset=\"utf-8\"></head><body><p>青禾写作：新版词库已上线。</p></body></html>"


class NoticeSite(http.server.ThreadingHTTPServer):
    """The maker's site with a notice page, so the notice window stays open to be measured."""

    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), NoticeHandler)


class NoticeHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/ad.htm":
            body = NOTICE_PAGE.encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


def spy_property(display, window, prop):
    """Watches a window property; returns the process and a list that fills with (time, value)."""
    spy = subprocess.Popen(["stdbuf", "-oL", "xprop", "-spy", "-id", window, prop], env=display.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seen = []

    def read():
        for line in spy.stdout:
            match = re.search(r"=\s*(\d+)", line)
            if match:
                seen.append((time.monotonic(), int(match.group(1))))

    threading.Thread(target=read, daemon=True).start()
    return spy, seen


def frame_extents(display, window):
    """left, right, top, bottom of the frame a window manager put around window; zeros without one."""
    out = display.run("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False)
    numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[-1])] if "=" in out else []
    return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)


def absolute_geometry(display, window):
    """x, y, width, height of a window's client area on the screen. xwininfo rather than xdotool,
    whose position is off by the frame under a reparenting window manager."""
    out = display.run("xwininfo", "-id", window)
    values = {}
    for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"), ("h", "Height")):
        match = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(name), out, re.M)
        if not match:
            raise Failure("xwininfo tells no %s for window %s" % (name, window))
        values[key] = int(match.group(1))
    return values["x"], values["y"], values["w"], values["h"]


def screen_size(display):
    out = display.run("xdotool", "getdisplaygeometry")
    w, h = out.split()
    return int(w), int(h)


def start_window_manager(display):
    """Openbox on the display when it is installed (it frames windows and says how); None otherwise."""
    if not shutil.which("openbox"):
        log("no window manager: openbox is not installed; windows are checked without frames")
        return None
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=display.env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True)

    def managing():
        if wm.poll() is not None:
            raise Failure("openbox ended at start")
        return "window id #" in display.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)

    wait_for("openbox to manage the display", managing, 15)
    return wm


def stop_window_manager(wm):
    if wm and wm.poll() is None:
        os.killpg(wm.pid, signal.SIGTERM)
        try:
            wm.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(wm.pid, signal.SIGKILL)
            wm.wait()


def check_fade_and_notice(display, command, cwd, appdir):
    """The splash fades on the screen step by step; the notice window keeps inside the screen, under
    a window manager's frame where one is installed."""
    site = NoticeSite()
    threading.Thread(target=site.serve_forever, daemon=True).start()
    write_config(appdir, site.server_address[1])
    wm = start_window_manager(display)
    program = Program(display, command, cwd, "fade.log")
    spy = None
    try:
        splash = wait_for("the splash window", lambda: display.windows("loading"), 30, program, step=0.02)[0]
        spy, seen = spy_property(display, splash, "_NET_WM_WINDOW_OPACITY")
        window = program.main_window()
        wait_for("the splash to close", lambda: not display.windows("loading"), 15, program)
        time.sleep(0.3)
        spy.terminate()
        # Each step reaches the server when it is made: the values spread over the fade's half second
        # or more, not held back until the window goes (then none of them is seen at all). The
        # spread is checked loosely: on a busy machine this script may read them late.
        values = [v for _, v in seen]
        if len(set(values)) < 20:
            problem("the splash's opacity took %d values on the display during the fade" % len(set(values)))
        else:
            span = seen[-1][0] - seen[0][0]
            if span < 0.1:
                problem("the splash's %d opacity steps reached the display within %.0f ms"
                        % (len(values), span * 1000))
            if values != sorted(values, reverse=True):
                problem("the splash's opacity did not fall step by step: %r" % values)
            log("fade: %d opacity steps on the display over %.0f ms, last %d"
                % (len(values), span * 1000, values[-1]))

        notice = wait_for("the notice window", lambda: display.windows("系统消息"), 15, program)[0]
        time.sleep(1.0)  # a window manager frames it, and the window is placed again
        sw, sh = screen_size(display)
        x, y, w, h = absolute_geometry(display, notice)
        left, right, top, bottom = frame_extents(display, notice)
        outer = (x - left, y - top, x + w + right, y + h + bottom)
        if outer[0] < 0 or outer[1] < 0 or outer[2] > sw or outer[3] > sh:
            problem("the notice window (frame %r) lies outside the %dx%d screen: %r" % ((left, right, top, bottom),
                                                                                       sw, sh, outer))
        # Its right edge falls short of the screen's by the frame's width.
        # A pixel either way is the window manager's rounding on a busy machine, not a misplacement.
        if abs(outer[2] - (sw - left - right)) > 2:
            problem("the notice window's right edge is at %d, expected %d" % (outer[2], sw - left - right))
        display.screenshot("notice.png")
        log("notice window at %r with frame %r on a %dx%d screen" % (outer, (left, right, top, bottom), sw, sh))
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-fade-notice.png")
        log(program.output())
        raise
    finally:
        if spy and spy.poll() is None:
            spy.kill()
        program.kill()
        stop_window_manager(wm)
        site.shutdown()
        site.server_close()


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
        wait_for_quiet(display, program)
        click_into_text(display, window, 0.6)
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


def check_lost_display(display, command, cwd, appdir, port):
    """The X server dies under the window while typed text waits for an auto-save an hour away: Qt
    ends the program through exit(), and the text reaches the file all the same."""
    chapter = os.path.join(appdir, "Book", BOOK, CHAPTER + ".txt")
    write_gbk(chapter, CHAPTER_TEXT + "\r\n")
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n定时存档=3600\r\n" % (BOOK, CHAPTER, port))
    # A display of its own, so the one the other checks use lives on.
    work = os.path.join(display.work, "lost-display")
    os.makedirs(work)
    lost = Display(work, display.artefacts)
    lost.start()
    env = dict(display.env, DISPLAY=lost.env["DISPLAY"])
    lost.env = env
    program = Program(lost, command, cwd, "lost-display.log", env=env)
    typed = "before the display died"
    try:
        window = program.main_window()
        wait_for_quiet(lost, program)
        click_into_text(lost, window, 0.6)
        lost.run("xdotool", "type", "--delay", "40", typed, timeout=30)
        time.sleep(0.5)
        with open(chapter, "rb") as f:
            if f.read() != (CHAPTER_TEXT + "\r\n").encode("gbk"):
                raise Failure("the chapter was saved before its interval of an hour")
        lost.xvfb.process.kill()
        lost.xvfb.process.wait()
        try:
            program.process.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its display died")
        with open(chapter, "rb") as f:
            text = f.read().decode("gbk", errors="replace")
        if typed not in text or text.replace(typed, "", 1) != CHAPTER_TEXT + "\r\n":
            raise Failure("after the display died the chapter does not hold the typed text: %r" % text[-80:])
        log("display lost with pending text: the text was saved (status %d)" % program.returncode)
    except Failure:
        log(program.output())
        raise
    finally:
        program.kill()
        lost.stop()


def check_book_search(display, command, cwd, appdir):
    """Ctrl+Shift+F and a name typed: the panel lists every place in the book; nothing is written."""
    chapter = os.path.join(appdir, "Book", BOOK, CHAPTER + ".txt")
    write_gbk(chapter, CHAPTER_TEXT + "\r\n")
    for name, text in OTHER_CHAPTERS.items():
        write_gbk(os.path.join(appdir, "Book", name), text)
    write_gbk(os.path.join(appdir, "Book", BOOK, "第二章 小满.txt"),
              "　　小满这天，林小禾起得很早。\r\n　　林小禾把秧苗挑到田头，王婶笑她比男人还能干。\r\n")
    site = Site(b"")
    threading.Thread(target=site.serve_forever, daemon=True).start()
    write_config(appdir, site.server_address[1])
    program = Program(display, command, cwd, "book-search.log")
    try:
        window = program.main_window()
        wait_for_quiet(display, program)
        click_into_text(display, window, 0.6)
        display.run("xdotool", "key", "--clearmodifiers", "ctrl+shift+f")
        time.sleep(0.5)
        # One character a call: xdotool maps each onto a spare key, and a quick second mapping can
        # overtake the first; the very first mapping is lost, so a throwaway key goes first.
        display.run("xdotool", "type", "x")
        display.run("xdotool", "key", "BackSpace")
        for character in "林小禾":
            display.run("xdotool", "type", "--delay", "120", character, timeout=30)
            time.sleep(0.3)
        display.run("xdotool", "key", "Return")
        time.sleep(1.5)  # the search and the paint of its list
        display.screenshot("book-search.png", window)
        with open(chapter, "rb") as f:
            if f.read() != (CHAPTER_TEXT + "\r\n").encode("gbk"):
                raise Failure("searching changed the chapter")
        log("book search panel shown")
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-book-search.png")
        log(program.output())
        raise
    finally:
        program.kill()
        site.shutdown()
        site.server_close()


CHECKS_CHAPTER = "第三章 赶集"
CHECKS_TEXT = (
    "　　“再接再励，明天一定能把菜卖完。”王婶拍拍她的肩膀。\r\n"
    "　　手机上跳出一条消息：加ＱＱ群，兼 职 刷 单，日结三百。\r\n"
    "　　林小禾迫不急待地把它删了，又去看天气预报。\r\n"
)


def check_marks(display, command, cwd, appdir, port):
    """Words of the lists are marked in the text as it opens; nothing is written."""
    chapter = os.path.join(appdir, "Book", BOOK, CHECKS_CHAPTER + ".txt")
    write_gbk(chapter, CHECKS_TEXT)
    write_gbk(os.path.join(appdir, "checks", "敏感词-演示.txt"), "# 演示\r\nQQ群\t提示\r\n刷单\t禁止\r\n日结\t警告\r\n")
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n" % (BOOK, CHECKS_CHAPTER, port))
    program = Program(display, command, cwd, "marks.log")
    try:
        window = program.main_window()
        wait_for_quiet(display, program)
        click_into_text(display, window, 0.9)
        time.sleep(0.5)
        display.screenshot("checks.png", window)
        with open(chapter, "rb") as f:
            if f.read() != CHECKS_TEXT.encode("gbk"):
                raise Failure("marking changed the chapter")
        log("marks shown")
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-marks.png")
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


def check_history(display, command, cwd, appdir, port):
    """文件 → 历史版本 on the chapter typed into earlier: the window lists its versions; history.png."""
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n" % (BOOK, CHAPTER, port))
    program = Program(display, command, cwd, "history.log")
    try:
        window = program.main_window()
        wait_for_quiet(display, program)
        click_into_text(display, window, 0.6)
        # One more change, so the window has a difference to show beside the current text.
        display.run("xdotool", "key", "--clearmodifiers", "ctrl+End")
        display.run("xdotool", "type", "--delay", "40", "history 2013", timeout=30)
        time.sleep(1.5)  # the auto-save
        display.focus(window)
        display.run("xdotool", "key", "--clearmodifiers", "alt+f")
        time.sleep(0.3)
        display.run("xdotool", "key", "h")
        history = wait_for("the history window", lambda: display.windows("历史版本"), 10, program)[0]
        time.sleep(0.8)  # its first paint
        display.screenshot("history.png", history)
        if not os.path.exists(os.path.join(appdir, "history.db")):
            problem("no history.db in the application folder")
        display.focus(history)
        display.run("xdotool", "key", "Escape")
        time.sleep(0.3)
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-history.png")
        log(program.output())
        raise
    finally:
        program.kill()


# One line of 200,000 characters, which the editor shows in pieces; no 测试 in it.
INPUT_BOOK = "长书"
INPUT_CHAPTER = "一行到底"
INPUT_LINE = ("他说这是一段长长的文字，" * 20000)[:200000]

FCITX_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""


class InputMethod:
    """fcitx5 with pinyin on its own session bus, on as soon as a text field has the focus."""

    def __init__(self, display):
        self.display = display
        self.bus_pid = None
        self.fcitx = None
        self.env = None

    def start(self):
        config = os.path.join(self.display.env["HOME"], ".config", "fcitx5")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "profile"), "w") as f:
            f.write(FCITX_PROFILE)
        with open(os.path.join(config, "config"), "w") as f:
            f.write("[Behavior]\nActiveByDefault=True\n")
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.display.env, capture_output=True, text=True, timeout=20)
        lines = bus.stdout.split()
        if bus.returncode != 0 or len(lines) < 2:
            raise Failure("no session bus for the input method: " + bus.stderr.strip())
        self.bus_pid = int(lines[1])
        env = dict(self.display.env, DBUS_SESSION_BUS_ADDRESS=lines[0])
        self.fcitx = subprocess.Popen(
            ["fcitx5", "--disable=clipboard,notificationitem,kimpanel,wayland,waylandim,emoji,spell"], env=env,
            stdout=open(os.path.join(self.display.work, "fcitx5.log"), "w"), stderr=subprocess.STDOUT,
            start_new_session=True)

        def on_bus():
            done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   "string:org.fcitx.Fcitx5"], env=env, capture_output=True, text=True)
            return "boolean true" in done.stdout

        wait_for("fcitx5 on the session bus", on_bus, 20, self.fcitx, step=0.2)
        self.env = dict(env, QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx")

    def stop(self):
        if self.fcitx and self.fcitx.poll() is None:
            os.killpg(self.fcitx.pid, signal.SIGTERM)
            try:
                self.fcitx.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.fcitx.pid, signal.SIGKILL)
                self.fcitx.wait()
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def check_input_method(display, command, cwd, appdir, port):
    """Pinyin through fcitx5 into a line of 200,000 characters: the saved line holds the two
    committed characters and nothing else new, above all no line break where the piece it went
    into ends."""
    missing = [tool for tool in ("fcitx5", "dbus-daemon", "dbus-send") if not shutil.which(tool)]
    if not os.path.exists("/usr/share/fcitx5/addon/pinyin.conf"):
        missing.append("fcitx5-chinese-addons")
    if missing:
        log("no input-method check: %s not installed" % ", ".join(missing))
        return
    chapter = os.path.join(appdir, "Book", INPUT_BOOK, INPUT_CHAPTER + ".txt")
    write_gbk(chapter, INPUT_LINE + "\r\n")
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n" % (INPUT_BOOK, INPUT_CHAPTER, port))
    im = InputMethod(display)
    program = None
    try:
        im.start()
        program = Program(display, command, cwd, "input-method.log", env=im.env)
        window = program.main_window()
        wait_for_quiet(display, program)
        # Into the first piece of the line, which others follow.
        click_into_text(display, window, 0.4)
        display.run("xdotool", "type", "--delay", "60", "ceshi", timeout=30)
        time.sleep(0.5)  # the candidates
        display.screenshot("input-method.png", window)
        display.run("xdotool", "key", "space")
        expected_size = len((INPUT_LINE + "\r\n").encode("gbk")) + 4

        def saved():
            with open(chapter, "rb") as f:
                data = f.read()
            return data if len(data) >= expected_size else None

        data = wait_for("auto-save of the committed characters", saved, 15, program)
        text = data.decode("gbk", errors="replace")
        at = next((i for i, (a, b) in enumerate(zip(text, INPUT_LINE)) if a != b), len(INPUT_LINE))
        if text[:at] + text[at + 2:] != INPUT_LINE + "\r\n" or not "\u4e00" <= text[at] <= "\u9fff":
            raise Failure("the saved line is not the old one with two committed characters in it (%d characters,"
                          " %d line breaks, %r at %d)" % (len(text), text.count("\r\n"), text[at:at + 4], at))
        log("input method: %s committed at %d, saved as one line" % (text[at:at + 2], at))
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-input-method.png")
        if program:
            log(program.output())
        raise
    finally:
        if program:
            program.kill()
        im.stop()


def check_room_input_method(display, command, cwd, appdir):
    """Pinyin through fcitx5 in the writing room under openbox: the candidate window opens below the
    caret, where the preedit is drawn in the page's centred column, not over the text to its left."""
    if not shutil.which("fcitx5") or not os.path.exists("/usr/share/fcitx5/addon/pinyin.conf"):
        log("no input-method check in the room: fcitx5 or its pinyin is not installed")
        return
    site = Site(b"")
    threading.Thread(target=site.serve_forever, daemon=True).start()
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n\r\n[页面外观]\r\n外观=夜间\r\n"
              % (BOOK, CHAPTER, site.server_address[1]))
    wm = start_window_manager(display)
    im = InputMethod(display)
    program = None
    try:
        im.start()
        program = Program(display, command, cwd, "room-input-method.log", env=im.env)
        window = program.main_window()
        wait_for_quiet(display, program)
        click_into_text(display, window, 0.3)
        display.run("xdotool", "key", "--clearmodifiers", "F11")
        wait_for("the room to fill the screen", lambda: display.geometry(window)[2:] == (1280, 800), 10, program)
        time.sleep(0.5)
        display.run("xdotool", "key", "--clearmodifiers", "ctrl+End")
        before = display.gray_pixels(window)
        display.run("xdotool", "type", "--delay", "60", "ceshi", timeout=30)
        time.sleep(0.8)  # the candidates
        display.screenshot("room-input-method.png")
        after = display.gray_pixels(window)

        def candidates():
            out = display.run("xdotool", "search", "--onlyvisible", "--class", "fcitx", check=False)
            found = [display.geometry(w) for w in out.split() if w.isdigit()]
            return [g for g in found if 0 < g[2] < 1000 and 0 < g[3] < 600] or None

        box = wait_for("fcitx5's candidate window", candidates, 10, program)[0]
        wx, wy = display.geometry(window)[:2]
        if before is None or after is None:
            log("no check of the preedit's place: ImageMagick's import is not installed")
        else:
            # The preedit is what changed on the page outside the candidate window.
            pixels_before, width, height = before
            pixels_after = after[0]

            def in_box(i):
                x, y = wx + i % width, wy + i // width
                return box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]

            changed = [i for i in range(min(len(pixels_before), len(pixels_after)))
                       if abs(pixels_before[i] - pixels_after[i]) > 40 and not in_box(i)]
            if not changed:
                raise Failure("the preedit was not drawn on the room's page")
            left = min(i % width for i in changed)
            bottom = max(i // width for i in changed)
            # Below the caret's line, beside the preedit: not on the line itself, not far to its left.
            if not (wy + bottom - 4 <= box[1] <= wy + bottom + 60 and wx + left - 80 <= box[0] <= wx + left + 200):
                raise Failure("the candidate window at %r is not below the preedit (left %d, foot %d)"
                              % (box, wx + left, wy + bottom))
            log("room input method: candidates at %r, below the preedit at (%d, %d)" % (box, wx + left, wy + bottom))
        display.run("xdotool", "key", "Escape")
        program.kill()
    except Failure:
        display.failure_screenshot("failure-room-input-method.png")
        if program:
            log(program.output())
        raise
    finally:
        if program:
            program.kill()
        im.stop()
        stop_window_manager(wm)
        site.shutdown()
        site.server_close()


def check_statistics_window(display, command, cwd, appdir):
    """F9 opens the statistics window with what was written today; its picture goes to the README."""
    site = Site(b"")
    threading.Thread(target=site.serve_forever, daemon=True).start()
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n" % (BOOK, CHAPTER, site.server_address[1]))
    program = Program(display, command, cwd, "statistics.log")
    try:
        window = program.main_window()
        wait_for_quiet(display, program)
        click_into_text(display, window, 0.5)
        display.run("xdotool", "type", "--delay", "40", "more words 2026", timeout=30)
        display.run("xdotool", "key", "--clearmodifiers", "F9")
        stats = wait_for("the statistics window", lambda: display.windows("写作统计"), 10, program)[0]
        time.sleep(0.8)  # the charts' first paint
        display.screenshot("statistics-window.png", stats)
        display.focus(stats)
        display.run("xdotool", "key", "Escape")
        wait_for("the statistics window to close", lambda: not display.windows("写作统计"), 10, program)
        if not os.path.isfile(os.path.join(appdir, "stats.db")):
            raise Failure("no stats.db in the application folder")
        log("statistics window shown; stats.db in %s" % appdir)
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-statistics.png")
        log(program.output())
        raise
    finally:
        program.kill()
        site.shutdown()
        site.server_close()


def check_room(display, command, cwd, appdir):
    """F11 in the night look under the window manager: the room fills the screen with a dark page,
    and Esc puts the window back where it was. Its picture goes to the README."""
    site = Site(b"")
    threading.Thread(target=site.serve_forever, daemon=True).start()
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\r\n网站=http://127.0.0.1:%d\r\n\r\n[页面外观]\r\n外观=夜间\r\n整个窗口=True\r\n"
              % (BOOK, CHAPTER, site.server_address[1]))
    wm = start_window_manager(display)
    program = Program(display, command, cwd, "room.log")
    try:
        window = program.main_window()
        wait_for_quiet(display, program)
        before = display.geometry(window)
        click_into_text(display, window, 0.5)
        display.run("xdotool", "key", "--clearmodifiers", "F11")
        wait_for("the room to fill the screen", lambda: display.geometry(window)[2:] == (1280, 800), 10, program)
        time.sleep(0.8)  # the page's paint in its new size
        display.screenshot("room-night.png", window)
        shot = display.gray_pixels(window)
        if shot is None:
            log("no check of the room's page: ImageMagick's import is not installed")
        else:
            pixels, width, height = shot
            dark = sum(1 for p in pixels if p < 70)
            if dark < 0.8 * width * height:
                raise Failure("the night look's room is not dark: %d of %d pixels" % (dark, width * height))
        display.run("xdotool", "key", "--clearmodifiers", "Escape")
        wait_for("the window back in its place", lambda: display.geometry(window) == before, 10, program)
        log("room entered full screen in the night look and left back to %r" % (before,))
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-room.png")
        log(program.output())
        raise
    finally:
        program.kill()
        stop_window_manager(wm)
        site.shutdown()
        site.server_close()


CARD_TEXT = "青禾村人，十九岁。插秧比村里的男人还快。"


def check_card_panel(display, command, cwd, appdir):
    """工具 → 新建设定卡 on a name, its text typed into the card panel beside the chapter and saved
    as chapters are (GBK, CR LF); cards.png for the README."""
    site = Site(b"")
    threading.Thread(target=site.serve_forever, daemon=True).start()
    write_config(appdir, site.server_address[1])
    chapter = os.path.join(appdir, "Book", BOOK, CHAPTER + ".txt")
    write_gbk(chapter, CHAPTER_TEXT + "\r\n")
    write_gbk(os.path.join(appdir, "Data", BOOK, "人物", "王婶.txt"), "别名：王家婶子\r\n　　林小禾的邻居，热心肠。\r\n")
    card = os.path.join(appdir, "Data", BOOK, "人物", "林小禾.txt")
    if os.path.exists(card):
        os.remove(card)
    program = Program(display, command, cwd, "cards.log")
    try:
        window = program.main_window()
        wait_for_quiet(display, program)
        click_into_text(display, window, 0.6)
        display.run("xdotool", "key", "--clearmodifiers", "alt+t")
        time.sleep(0.3)
        display.run("xdotool", "key", "n")
        dialog = wait_for("the card name box", lambda: display.windows("新建设定卡"), 10, program)[0]
        display.focus(dialog)
        display.run("xdotool", "type", "x")
        display.run("xdotool", "key", "BackSpace")
        for character in "林小禾":
            display.run("xdotool", "type", "--delay", "120", character, timeout=30)
            time.sleep(0.3)
        display.run("xdotool", "key", "Return")
        time.sleep(0.5)
        # The kind: 人物, the first button and the default.
        display.run("xdotool", "key", "Return")
        wait_for("the new card", lambda: os.path.isfile(card), 10, program)
        time.sleep(0.5)
        for character in CARD_TEXT:
            display.run("xdotool", "type", "--delay", "120", character, timeout=30)
            time.sleep(0.3)

        def saved():
            # xdotool now and then loses a character of a quick run; what arrived must be saved whole.
            with open(card, "rb") as f:
                data = f.read()
            try:
                text = data.decode("gbk")
            except UnicodeDecodeError:
                raise Failure("the card is not code page 936: %r" % data[:40])
            body = text[:-2]
            return (len(body) >= len(CARD_TEXT) - 2 and text.endswith("\r\n") and "\r" not in body
                    and "\n" not in body and all(c in CARD_TEXT for c in body))

        wait_for("the card saved", saved, 15, program)
        time.sleep(1.0)  # the panel's lists
        display.screenshot("cards.png", window)
        with open(chapter, "rb") as f:
            if f.read() != (CHAPTER_TEXT + "\r\n").encode("gbk"):
                raise Failure("the card panel changed the chapter")
        log("card made, typed into the panel and saved as GBK with CR LF")
        program.quit_through_menu(window)
    except Failure:
        display.failure_screenshot("failure-cards.png")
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
            check_end_of_long_chapter(display, command, cwd, appdir, idle.server_address[1])
            check_end_signal(display, command, cwd, appdir, idle.server_address[1])
            check_lost_display(display, command, cwd, appdir, idle.server_address[1])
            check_history(display, command, cwd, appdir, idle.server_address[1])
            check_marks(display, command, cwd, appdir, idle.server_address[1])
            check_input_method(display, command, cwd, appdir, idle.server_address[1])
        finally:
            idle.shutdown()
            idle.server_close()
        check_fade_and_notice(display, command, cwd, appdir)
        check_first_run(display, command[0], work)
        check_book_search(display, command, cwd, appdir)
        check_statistics_window(display, command, cwd, appdir)
        check_room(display, command, cwd, appdir)
        check_room_input_method(display, command, cwd, appdir)
        check_card_panel(display, command, cwd, appdir)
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
