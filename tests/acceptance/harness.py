"""Drives the built desktop program as a user does: a virtual X display with a
window manager (Xvfb, openbox), the program in a temporary working folder,
and only the X server in between (xdotool for keys, clicks and typed text,
import for the pixels a check needs).

A scenario is one function taking a Desktop; see run_scenarios.py.
"""

import os
import shutil
import subprocess
import tempfile
import time


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=20.0, interval=0.05):
    """Polls probe() until it returns something true; fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Image:
    """A window's pixels (from `import -window W ppm:-`)."""

    def __init__(self, ppm):
        parts = []
        pos = 0
        # "P6 <width> <height> <max>" then the bytes.
        while len(parts) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos) + 1
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            parts.append(ppm[pos:end])
            pos = end
        if parts[0] != b"P6" or int(parts[3]) != 255:
            raise Failure("unexpected picture format")
        self.width, self.height = int(parts[1]), int(parts[2])
        self.data = ppm[pos + 1:]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])


class Desktop:
    """Xvfb + openbox + one run of the program in its own folder."""

    def __init__(self, program, log_dir=None):
        self.program = program
        self.folder = tempfile.mkdtemp(prefix="furnace-acceptance-")
        self.log_dir = log_dir
        self.processes = []
        self.app = None
        self.env = None

    # -- set-up ------------------------------------------------------------
    def __enter__(self):
        try:
            self._start_display()
            self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        with os.fdopen(read_end, "rb") as r:
            number = r.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "XAUTHORITY"):
            self.env.pop(name, None)
        self.env.update({
            "DISPLAY": ":" + number.decode(),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": home,
            "LANG": "ru_RU.UTF-8",
            "LC_NUMERIC": "ru_RU.UTF-8",
        })
        os.chmod(home, 0o700)

    def _start_window_manager(self):
        wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        self.processes.append(wm)
        wait_for("the window manager", lambda: b"window id" in self._run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

    def _run(self, args, check=True):
        done = subprocess.run(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=30)
        if check and done.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
        return done.stdout

    # -- the program -------------------------------------------------------
    def start(self, *args):
        """Starts the program in the working folder; returns its main window."""
        log = open(os.path.join(self.folder, "furnace.log"), "wb")
        self.app = subprocess.Popen([self.program, *args], cwd=self.folder, env=self.env,
                                    stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(self.app)
        return self.wait_window("сама прога")

    def running(self):
        return self.app is not None and self.app.poll() is None

    def path(self, name):
        return os.path.join(self.folder, name)

    # -- windows -----------------------------------------------------------
    def windows(self):
        """The program's visible windows as (id, caption)."""
        out = self._run(["xdotool", "search", "--onlyvisible", "--class", "furnace"], check=False)
        found = []
        for line in out.split():
            name = self._run(["xdotool", "getwindowname", line], check=False).decode().strip()
            found.append((int(line), name))
        return found

    def find_window(self, caption):
        for w, name in self.windows():
            if name == caption:
                return w
        return None

    def wait_window(self, caption, timeout=20.0):
        return wait_for('window "%s"' % caption, lambda: self.find_window(caption), timeout)

    def wait_gone(self, window, timeout=20.0):
        wait_for("window %d to close" % window,
                 lambda: window not in [w for w, _ in self.windows()], timeout)

    def wait_new_window(self, caption, known, timeout=20.0):
        """A window with this caption that is not one of `known`."""
        def probe():
            for w, name in self.windows():
                if name == caption and w not in known:
                    return w
            return None
        return wait_for('a new window "%s"' % caption, probe, timeout)

    def active_window(self):
        out = self._run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out else None

    def wait_active(self, window, timeout=10.0):
        wait_for("window %d to have the focus" % window, lambda: self.active_window() == window, timeout)

    def geometry(self, window):
        out = self._run(["xdotool", "getwindowgeometry", "--shell", str(window)]).decode()
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def picture(self, window):
        # Cut from the screen: `import -window` of a dialog can wait forever.
        # (xwininfo: xdotool's position of a framed window is off by the frame.)
        info = self._run(["xwininfo", "-id", str(window)]).decode()
        v = {k.strip(): val.strip() for k, val in
             (line.split(":", 1) for line in info.splitlines() if ":" in line)}
        crop = "%sx%s+%s+%s" % (v["Width"], v["Height"], v["Absolute upper-left X"],
                                v["Absolute upper-left Y"])
        return Image(self._run(["import", "-window", "root", "-crop", crop, "+repage", "-depth", "8",
                                "ppm:-"]))

    def click_close_button(self, window):
        """Clicks the close button of the window's frame (openbox's theme puts
        it at the right end of the title bar)."""
        info = self._run(["xwininfo", "-id", str(window)]).decode()
        v = {k.strip(): val.strip() for k, val in
             (line.split(":", 1) for line in info.splitlines() if ":" in line)}
        x = int(v["Absolute upper-left X"]) + int(v["Width"]) - 8
        y = int(v["Absolute upper-left Y"]) - int(v["Relative upper-left Y"]) // 2
        self._run(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def screenshot(self, name):
        """Saves the whole screen as PNG into the log folder, when one is set."""
        if self.log_dir:
            os.makedirs(self.log_dir, exist_ok=True)
            self._run(["import", "-window", "root", os.path.join(self.log_dir, name)])

    # -- input -------------------------------------------------------------
    def click(self, window, x, y, button=1, repeat=1):
        """Clicks at (x, y) of the window's own area, whatever is on top there."""
        self._run(["xdotool", "mousemove", "--window", str(window), str(x), str(y)])
        self._run(["xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button)])

    def key(self, *keys):
        """Key presses to the window that has the focus, e.g. key("Return")."""
        self._run(["xdotool", "key", "--delay", "30", *keys])

    def type(self, text):
        self._run(["xdotool", "type", "--delay", "20", text])


# -- the program's windows -------------------------------------------------
# Positions of the designed controls, in the designed client area.
BUTTON1 = (410, 36)     # "Константы позиций печи"
BUTTON3 = (357, 108)    # "считать"
BUTTON4 = (415, 139)    # "Сохранить все результаты в фаил"
LIST_ROW = (100, 30)    # the first line of ListBox2
FORM2 = "Константы"
FORM2_FIELD_LEFT = [36, 215, 381, 553, 721, 892]         # per column of sections
FORM2_FIELD_TOP = [(23, 45, 68), (99, 121, 144), (180, 202, 224), (260, 282, 303),
                   (342, 367, 388), (428, 449, 470), (509, 530, 551)]
KIND = {"D": 0, "L": 1, "T": 2}
TITLE = "furnace"       # the application title: every box's caption


def section_field(section, kind):
    """The middle of a section field in the window "Константы"."""
    column, row = (section - 1) // 7, (section - 1) % 7
    return 3 + FORM2_FIELD_LEFT[column] + 15, FORM2_FIELD_TOP[row][KIND[kind]] + 9


class MainWindow:
    """The main window: the designed area lies below the menu bar."""

    def __init__(self, desktop, window):
        self.d = desktop
        self.w = window
        # The list's frame is the first line that is not the window's colour
        # above the white of the list, 24 pixels below the designed area's top.
        picture = desktop.picture(window)
        white = next(y for y in range(picture.height) if picture.pixel(150, y) == (255, 255, 255))
        self.top = white - 1 - 24
        self.width, self.height = desktop.geometry(window)

    def click(self, control, button=1, repeat=1):
        x, y = control
        self.d.click(self.w, x, self.top + y, button, repeat)

    def status_text(self):
        """The status line, as a user copies it (click, Ctrl+A, Ctrl+C)."""
        status_top = self.top + 400

        def copied():
            # xclip stays behind to own the selection it set: no pipes to wait on.
            subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=self.d.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            self.d.click(self.w, 40, (status_top + self.height) // 2)
            self.d.key("ctrl+a", "ctrl+c")
            return wait_for("the copied status line", lambda: self.d._run(
                ["xclip", "-selection", "clipboard", "-o"], check=False).decode(), timeout=2)

        def attempt():
            # The first click after a window has gone may only bring the main
            # window to the front; the user then clicks again, and so does this.
            try:
                return copied()
            except Failure:
                return ""

        return wait_for("the status line", attempt, timeout=20, interval=0.2)


def button_at_bottom_right(desktop, window):
    """The middle of the right-most push button in the bottom part of a box."""
    picture = desktop.picture(window)
    background = picture.pixel(2, picture.height - 2)
    for y in range(picture.height - 6, picture.height // 2, -1):
        xs = [x for x in range(picture.width - 3, 0, -1) if picture.pixel(x, y) != background]
        if xs:
            right = xs[0]
            left = right
            while left > 0 and picture.pixel(left - 1, y) != background:
                left -= 1
            # A button's lower border: walk up its right edge to its top.
            top = y
            while top > 0 and picture.pixel(right, top - 1) != background:
                top -= 1
            return (left + right) // 2, (top + y) // 2
    raise Failure("no button found")


def buttons_of(desktop, window):
    """The middles of a box's push buttons, left to right.

    A row that crosses the buttons below their texts shows, against the
    box's colour, only the dark left and right edges of each button.
    """
    picture = desktop.picture(window)
    for y in range(picture.height - 4, picture.height // 2, -1):
        edges = [x for x in range(picture.width) if sum(picture.pixel(x, y)) < 600]
        pairs = list(zip(edges[::2], edges[1::2]))
        if len(edges) % 2 == 0 and len(pairs) >= 2 and all(r - l > 30 for l, r in pairs):
            return [((l + r) // 2, y) for l, r in pairs]
    raise Failure("no buttons found")
