#!/usr/bin/env python3
"""The manual's pictures, taken from the real program on a virtual X display.

manual-pictures.py <built program> [<output folder>]

Copies the program into an application folder of its own with a small library (a book of three
chapters with a 细纲, setting cards, phrase categories, the starter word lists), starts it on Xvfb under
openbox as an author starts it, opens each window the manual shows through its menus and keys, and
saves each picture as a small PNG (ImageMagick's import, cropped to the window, scaled down where
large, reduced to 96 colours). The output folder is data/manual beside this script unless given.
Needs Xvfb, openbox, xdotool, xwininfo and ImageMagick.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop import Failure, Xvfb, closed_port, log, session_env, wait_for  # noqa: E402

CAPTION = "青禾写作辅助软件"
BOOK = "长河"
VOLUME = "第一卷 春耕"
CHAPTERS = {
    "第一章 雾": (
        "　　清晨的雾气还没有散尽，河对岸的稻田里已经有人弯着腰插秧了。\r\n"
        "　　林远把竹篮放在田埂上，卷起裤腿，一脚踩进微凉的泥水里。父亲说过，秧苗要插得直，"
        "行距要匀，这样到了秋天，整片田才会像一块绿色的绸缎。\r\n"
        "　　“小远，歇一会儿吧！”隔壁的王婶在田那头喊他。\r\n"
        "　　他直起腰，抹了一把额头上的汗，笑着摇了摇头。今天要把这一亩田插完，明天还要再接再励，"
        "把河滩那块地也翻出来。\r\n"
        "　　远处传来几声牛叫，村口的老槐树下，几个孩子正追着一只花狗跑来跑去。"
        "苏晴站在树下，迫不急待地朝他招手。\r\n"),
    "第二章 渡口": "　　渡口的船家姓陈，一辈子没离开过这条河。\r\n　　林远上船的时候，天刚擦黑。\r\n",
    "第三章 稻香": "　　九月的风里满是稻子的香味。\r\n",
}
CARDS = {
    os.path.join("人物", "林远.txt"): "别名：小远、林家小子\r\n　　十九岁，村里唯一念完高中的人。话少，手巧。\r\n",
    os.path.join("人物", "苏晴.txt"): "　　镇上卫生所的护士，林远的同学。\r\n",
    os.path.join("地点", "渡口.txt"): "　　村东的老渡口，桥修好以前全村人进城都从这里过河。\r\n",
}
CATEGORIES = {
    "比喻.txt": "月光像水一样泻在小路上\r\n她的笑声像山间的泉水\r\n",
    "景物描写.txt": "远山如黛，近水含烟\r\n夕阳把河面染成了金红色\r\n",
    "人物描写.txt": "他的眉毛浓得像两把刷子\r\n她眼睛里总带着一点笑意\r\n",
}
OUTLINE = ("计划字数：3000\r\n状态：修改中\r\n时间：四月初，清晨\r\n线：主线\r\n"
           "林远在田里插秧，王婶喊他歇息；苏晴在村口等他。\r\n"
           "　　这一章交代林远的家境和他对土地的感情，苏晴第一次出场。\r\n")


def write_gbk(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))


def prepare_folder(appdir, program):
    os.makedirs(appdir)
    shutil.copy2(program, os.path.join(appdir, "qinghe"))
    for name, text in CATEGORIES.items():
        write_gbk(os.path.join(appdir, "late", name), text)
    shutil.copytree(os.path.join(SOURCE, "data", "checks"), os.path.join(appdir, "checks"))
    for name, text in CHAPTERS.items():
        write_gbk(os.path.join(appdir, "Book", BOOK, VOLUME, name + ".txt"), text)
    for name, text in CARDS.items():
        write_gbk(os.path.join(appdir, "Data", BOOK, name), text)
    first = next(iter(CHAPTERS))
    write_gbk(os.path.join(appdir, "Data", BOOK, "细纲", VOLUME, first + ".txt"), OUTLINE)
    # The notice page's site is a loopback port where nothing answers; the room's look is 夜间.
    write_gbk(os.path.join(appdir, "config.ini"),
              "[config]\r\n最后打开=%s\\%s\\%s\r\n网站=http://127.0.0.1:%d\r\n\r\n[页面外观]\r\n外观=夜间\r\n"
              % (BOOK, VOLUME, first, closed_port()))


class Screen:
    def __init__(self, env, out):
        self.env = env
        self.out = out

    def run(self, *args, check=True, timeout=20):
        done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr.strip()))
        return done.stdout

    def windows(self, title):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", check=False)
        return [w for w in out.split() if w.isdigit()]

    def window(self, title, program, timeout=20):
        return wait_for("window \"%s\"" % title, lambda: self.windows(title), timeout, program)[0]

    def geometry(self, window):
        """Where the window's client area lies on the screen. xwininfo rather than xdotool: under a
        window manager that reparents, xdotool's position is off by the frame."""
        out = self.run("xwininfo", "-id", window)
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def key(self, *keys, window=None):
        if window:
            self.run("xdotool", "windowactivate", "--sync", window, check=False)
        for k in keys:
            self.run("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.3)

    def type(self, text):
        # xdotool types a Chinese character by mapping it to a spare key first: slowly, or a key
        # still mapped to the last character brings that one again.
        for c in text:
            self.run("xdotool", "type", "--delay", "100", c, timeout=10)
            time.sleep(0.15)

    def click(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y))
        self.run("xdotool", "click", "1")
        time.sleep(0.3)

    def picture(self, name, box, width=None):
        """The screen's part box (x, y, w, h) as a small PNG: scaled to width where wider, 96 colours."""
        x, y, w, h = box
        path = os.path.join(self.out, name)
        args = ["import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        if width and w > width:
            args += ["-resize", "%dx" % width]
        args += ["-strip", "-dither", "None", "-colors", "96", "PNG8:" + path]
        self.run(*args, timeout=30)
        log("%s: %d bytes" % (name, os.path.getsize(path)))


def take_pictures(screen, program):
    main = screen.window(CAPTION, program, 30)
    wait_for("the splash and the notice window to close",
             lambda: not screen.windows("loading") and not screen.windows("系统消息"), 20, program)
    screen.run("xdotool", "windowactivate", "--sync", main, check=False)
    time.sleep(1.5)  # the tree's figures and the marks
    box = screen.geometry(main)
    x, y, w, h = box
    screen.picture("main.png", box)
    # The text box fills the right of the window; its first lines hold the marked words.
    screen.picture("checks.png", (x + w * 30 // 100, y + 50, w * 70 // 100, h * 45 // 100))

    # 插入 → 自动书写, its categories open beside it.
    screen.key("alt+i", "w", window=main)
    time.sleep(0.5)
    screen.picture("write.png", (x, y, w, h * 60 // 100))
    screen.key("Escape", "Escape", "Escape")

    # A new paragraph at the end of the chapter from 自动书写, saved, so the history has a version and
    # today a figure.
    screen.click(x + w * 7 // 10, y + h // 2)
    screen.key("ctrl+End", "Return", "alt+i", "w", "Return")
    time.sleep(2.5)

    screen.key("F9", window=main)
    stats = screen.window("写作统计", program)
    time.sleep(1.0)
    screen.picture("statistics.png", screen.geometry(stats), 640)
    screen.key("alt+F4", window=stats)

    # 文件 → 历史版本.
    screen.key("alt+f", "h", window=main)
    history = screen.window("历史版本", program)
    # The window opens large; at a size an author may give it, its words stay readable in the picture.
    screen.run("xdotool", "windowsize", "--sync", history, "780", "460", check=False)
    time.sleep(1.0)
    screen.run("xdotool", "windowactivate", "--sync", history, check=False)
    screen.key("Down")
    time.sleep(0.8)
    screen.picture("history.png", screen.geometry(history))
    screen.key("alt+F4", window=history)

    # 查看 → 设定卡面板.
    screen.key("alt+v", "k", window=main)
    time.sleep(2.0)
    screen.picture("cards.png", screen.geometry(main))
    screen.key("alt+v", "k", window=main)

    # 查看 → 细纲.
    screen.key("alt+v", "x", window=main)
    time.sleep(1.5)
    screen.picture("outline.png", screen.geometry(main))
    screen.key("alt+v", "x", window=main)

    # 搜索 → 全书查找, a name looked for through the book.
    screen.key("ctrl+shift+f", window=main)
    time.sleep(0.8)
    screen.type("林远")
    screen.key("Return")
    time.sleep(1.5)
    screen.picture("search.png", screen.geometry(main))

    # 查看 → 专注模式 in the night look, the whole screen.
    screen.key("F11", window=main)
    time.sleep(1.5)
    # The page's column in the middle of the screen, and the dark around it.
    width, height = (int(v) for v in screen.run("xdotool", "getdisplaygeometry").split())
    screen.picture("room.png", (width // 2 - 380, 0, 760, height // 2))
    screen.key("Escape")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(SOURCE, "data", "manual"))
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "import"):
        if not shutil.which(tool):
            sys.exit("%s is missing" % tool)
    work = tempfile.mkdtemp(prefix="qinghe-pictures-")
    xvfb = Xvfb(os.path.join(work, "xvfb.log"))
    wm = running = None
    try:
        env = session_env(work)
        env.update(DISPLAY=xvfb.start(), QT_QPA_PLATFORM="xcb")
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        screen = Screen(env, out)
        wait_for("openbox", lambda: "window id #" in screen.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                                  check=False), 15)
        appdir = os.path.join(work, "青禾写作")
        prepare_folder(appdir, program)
        with open(os.path.join(work, "program.log"), "w") as logfile:
            running = subprocess.Popen([os.path.join(appdir, "qinghe")], cwd=appdir, env=env, stdout=logfile,
                                       stderr=subprocess.STDOUT, start_new_session=True)
            take_pictures(screen, running)
    finally:
        for p in (running, wm):
            if p and p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
