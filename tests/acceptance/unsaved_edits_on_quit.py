#!/usr/bin/env python3
"""Unsaved edits are not lost when the program ends, driven as a user does.

The built `furnace` runs under a virtual X display (Xvfb) with a window
manager (openbox) and is driven only through the X server with xdotool:
Ctrl+S, the file name typed into the save dialog, a click on "Константы
изделия", a typed edit, Ctrl+Q, and clicks on the buttons of the question
that follows (found in a picture of the box).
What is checked is what a user sees: the windows and their captions, the
file written, and whether the program is still running.

  1. Ctrl+S with no current file opens "Сохранить константы"; the typed
     name "set.txt" and Return write set.txt in the working folder, and the
     caption names it.
  2. A digit typed into the K field marks the caption with "*".
  3. Ctrl+Q (from the constants window) asks "Сохранить / Не сохранять /
     Отмена"; a click on "Отмена" keeps the program and the file as they
     were. The main window's close button (the window manager's close,
     wmctrl -c) asks it too, and Escape ("Отмена") keeps the program again.
  4. Ctrl+Q again; a click on "Не сохранять" ends the program with status
     0, and set.txt still holds K=4.

Usage: unsaved_edits_on_quit.py FURNACE
"""

import os
import re
import subprocess
import sys
import tempfile
import time

MAIN_CAPTION = "сама прога"
QUESTION_CAPTION = "furnace"  # the application title


class Failure(Exception):
    pass


def run(*args):
    return subprocess.run(args, check=False, capture_output=True, text=True).stdout


class Desktop:
    """Xvfb on a free display with openbox on it."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display
        self.openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def windows():
    """The program's visible windows: (id, caption)."""
    ids = run("xdotool", "search", "--onlyvisible", "--class", "furnace").split()
    return [(w, run("xdotool", "getwindowname", w).rstrip("\n")) for w in ids]


def wait_for(what, probe, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise Failure(f"timed out waiting for {what}; windows: {windows()}")


def window_named(caption):
    return lambda: next((w for w, name in windows() if name == caption), None)


def size_of(window):
    match = re.search(r"Geometry: (\d+)x(\d+)", run("xdotool", "getwindowgeometry", window))
    return int(match.group(1)), int(match.group(2))


def buttons_of(window):
    """The push buttons of a box, left to right, as (x, y) points inside them.

    Read from a picture of the box: a row that crosses the buttons below
    their texts shows only their dark left and right edges, two per button.
    """
    shot = subprocess.run(["import", "-window", window, "png:-"], check=True, capture_output=True).stdout
    pixels = subprocess.run(["convert", "png:-", "-depth", "8", "txt:-"], input=shot, check=True,
                            capture_output=True).stdout.decode()
    dark = {}
    for line in pixels.splitlines()[1:]:
        match = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
        if match and sum(int(v) for v in match.groups()[2:]) < 600:
            dark.setdefault(int(match.group(2)), []).append(int(match.group(1)))
    for y in sorted(dark, reverse=True):
        edges = dark[y]
        pairs = list(zip(edges[::2], edges[1::2]))
        if len(edges) % 2 == 0 and len(pairs) >= 2 and all(right - left > 30 for left, right in pairs):
            return [((left + right) // 2, y) for left, right in pairs]
    raise Failure("no buttons found in the box")


def click_button(window, index, count):
    buttons = buttons_of(window)
    if len(buttons) != count:
        raise Failure(f"the box has {len(buttons)} buttons, not {count}")
    click(window, *buttons[index])


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)


def click(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True)


def scenario(furnace, work):
    folder = os.path.join(work, "run")
    os.makedirs(folder)
    saved = os.path.join(folder, "set.txt")
    environment = dict(os.environ, HOME=os.path.join(work, "home"), LANG="ru_RU.UTF-8",
                       LC_NUMERIC="ru_RU.UTF-8", QT_QPA_PLATFORM="xcb")
    for name in ("LC_ALL", "XDG_CONFIG_HOME", "LANGUAGE"):
        environment.pop(name, None)
    program = subprocess.Popen([furnace], cwd=folder, env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        main = wait_for("the main window", window_named(MAIN_CAPTION))
        subprocess.run(["xdotool", "windowactivate", "--sync", main], check=True)

        # 1. Ctrl+S, the name typed into the dialog.
        key("ctrl+s")
        wait_for("the save dialog", window_named("Сохранить константы"))
        subprocess.run(["xdotool", "type", "--delay", "40", "set.txt"], check=True)
        key("Return")
        wait_for("set.txt", lambda: os.path.exists(saved))
        wait_for("the caption naming set.txt", window_named(MAIN_CAPTION + " — set.txt"))
        with open(saved, "rb") as f:
            content = f.read()
        if b"\nK=4\n" not in content:
            raise Failure(f"set.txt does not hold the default K: {content[:80]!r}")

        # 2. "Константы изделия" (the designed button, below the menu bar),
        # then a digit into the K field, which has the focus.
        _, height = size_of(main)
        menu_bar = height - 400
        click(main, 309 + 100, menu_bar + 55 + 12)
        wait_for("the global constants window", window_named("Глобальные константы"))
        subprocess.run(["xdotool", "type", "--delay", "40", "7"], check=True)
        wait_for("the caption marked as changed", window_named(MAIN_CAPTION + " — set.txt*"))

        # 3. Ctrl+Q, "Отмена" (the third button) with the mouse: the program
        # stays.
        key("ctrl+q")
        question = wait_for("the question", window_named(QUESTION_CAPTION))
        time.sleep(0.3)  # drawn
        click_button(question, 2, 3)
        wait_for("the question to close", lambda: window_named(QUESTION_CAPTION)() is None)
        time.sleep(0.5)
        if program.poll() is not None:
            raise Failure(f"the program ended after \"Отмена\" (status {program.returncode})")
        if window_named(MAIN_CAPTION + " — set.txt*")() is None:
            raise Failure(f"the main window is gone after \"Отмена\": {windows()}")
        with open(saved, "rb") as f:
            if f.read() != content:
                raise Failure("set.txt changed after \"Отмена\"")

        # The title bar's close button of the main window (as the window
        # manager sends it) asks the same; "Отмена" again.
        subprocess.run(["wmctrl", "-i", "-c", main], check=True)
        wait_for("the question after closing the window", window_named(QUESTION_CAPTION))
        key("Escape")
        wait_for("the question to close", lambda: window_named(QUESTION_CAPTION)() is None)
        time.sleep(0.5)
        if program.poll() is not None or window_named(MAIN_CAPTION + " — set.txt*")() is None:
            raise Failure(f"closing the window and \"Отмена\" did not keep the program: {windows()}")

        # 4. Ctrl+Q, "Не сохранять" (the second button) with the mouse: the
        # program ends, the file as it was.
        key("ctrl+q")
        question = wait_for("the question again", window_named(QUESTION_CAPTION))
        time.sleep(0.3)
        click_button(question, 1, 3)
        try:
            status = program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end after \"Не сохранять\": {windows()}")
        if status != 0:
            raise Failure(f"the program ended with status {status}: {program.stderr.read()}")
        with open(saved, "rb") as f:
            if f.read() != content:
                raise Failure("set.txt changed after \"Не сохранять\"")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    furnace = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work, Desktop():
        try:
            scenario(furnace, work)
        except Failure as failure:
            print(f"unsaved_edits_on_quit: FAIL: {failure}", file=sys.stderr)
            return 1
    print("unsaved_edits_on_quit: save through the dialog, edit, Ctrl+Q -> Отмена keeps the "
          "program, Ctrl+Q -> Не сохранять ends it: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
