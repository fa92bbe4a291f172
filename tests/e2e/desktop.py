"""A virtual desktop for driving Velmora as a person would.

Xvfb on a free display, real mouse clicks and key presses through xdotool
(XTEST, so the program sees ordinary input), the clipboard through xclip,
screenshots through ImageMagick's import, and the window positions of the
program's controls read from its layout file.

Every process started here is started in a session of its own, is told to
end when this process ends, and is ended by its own id when the desktop
closes.
"""

import ctypes
import os
import signal
import subprocess
import time
import xml.etree.ElementTree as ElementTree

TOOLS = ("Xvfb", "xdotool", "xprop", "xclip", "import")
SCREEN = "1024x768x24"
CLIPBOARD_SENTINEL = "\u2063nothing-copied\u2063"

_PR_SET_PDEATHSIG = 1


def missing_tools():
    paths = os.environ.get("PATH", "").split(os.pathsep)
    return [tool for tool in TOOLS
            if not any(os.access(os.path.join(p, tool), os.X_OK) for p in paths)]


def _end_with_parent():
    """Runs in the child before exec: a new session, ended when we end."""
    os.setsid()
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def start_process(args, **kwargs):
    return subprocess.Popen(args, preexec_fn=_end_with_parent, **kwargs)


def stop_process(proc, grace=5.0):
    """Ends a process started by start_process and everything in its session."""
    if proc is None or proc.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(wait)
            return
        except subprocess.TimeoutExpired:
            continue


# ---------------------------------------------------------------------------
# The layout: where each named control sits in the window.

class Layout:
    """Geometry of the widgets of a Qt Designer file, in window coordinates."""

    def __init__(self, path):
        self.rects = {}
        root = ElementTree.parse(path).getroot()
        top = root.find("widget")
        for child in top.findall("widget"):
            self._walk(child, 0, 0)

    def _walk(self, widget, dx, dy):
        rect = widget.find("property[@name='geometry']/rect")
        if rect is None:
            return
        x, y, w, h = (int(rect.findtext(k)) for k in ("x", "y", "width", "height"))
        self.rects[widget.get("name")] = (dx + x, dy + y, w, h)
        for child in widget.findall("widget"):
            self._walk(child, dx + x, dy + y)

    def rect(self, name):
        return self.rects[name]

    def centre(self, name):
        x, y, w, h = self.rects[name]
        return x + w // 2, y + h // 2


# ---------------------------------------------------------------------------
# The display.

class Desktop:
    def __init__(self, screenshot_dir, prefix):
        self.screenshot_dir = screenshot_dir
        self.prefix = prefix
        self.shots = 0
        self.xvfb = None
        self.clip_owner = None
        self.display = None

    # -- life ---------------------------------------------------------------

    def open(self, timeout=20.0):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = start_process(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(16)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            raise RuntimeError("Xvfb did not start (no display number reported)")
        self.display = ":" + number.strip().decode()
        return self

    def close(self):
        stop_process(self.clip_owner, grace=1.0)
        stop_process(self.xvfb)

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        if extra:
            env.update(extra)
        return env

    # -- tools --------------------------------------------------------------

    def run(self, *args, check=True, timeout=15.0):
        done = subprocess.run(list(args), env=self.env(), capture_output=True, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def screenshot(self, moment):
        self.shots += 1
        name = f"{self.prefix}-{self.shots:02d}-{moment}.png"
        path = os.path.join(self.screenshot_dir, name)
        try:
            self.run("import", "-window", "root", path, timeout=30.0)
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            print(f"screenshot {name} failed: {error}")
            return None
        return path

    # -- windows ------------------------------------------------------------

    def windows(self, name):
        """The ids of the mapped windows whose whole title is `name`."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return [int(line) for line in out.split() if line.strip().isdigit()]

    def window_type(self, window):
        return self.run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE", check=False)

    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    # -- input --------------------------------------------------------------

    def click(self, window, x, y, repeat=1):
        self.run("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                 "click", "--repeat", str(repeat), "--delay", "80", "1")
        time.sleep(0.3)

    def park_mouse(self):
        """Moves the pointer off every window, so no tooltip pops up."""
        self.run("xdotool", "mousemove", "0", "0")

    def type_text(self, text):
        self.run("xdotool", "type", "--delay", "60", text, timeout=60.0)
        time.sleep(0.3)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "80", *keys)
        time.sleep(0.3)

    # -- clipboard ----------------------------------------------------------

    def clear_clipboard(self):
        """Owns the clipboard with a marker, so a copy that did not happen shows."""
        stop_process(self.clip_owner, grace=1.0)
        self.clip_owner = start_process(
            ["xclip", "-quiet", "-selection", "clipboard", "-i"], env=self.env(),
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.clip_owner.stdin.write(CLIPBOARD_SENTINEL.encode())
        self.clip_owner.stdin.close()
        time.sleep(0.3)

    def clipboard(self):
        """The clipboard's text, or None when nothing was copied since clear_clipboard."""
        for target in ("UTF8_STRING", "STRING"):
            done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target],
                                  env=self.env(), capture_output=True, timeout=10.0)
            if done.returncode == 0:
                text = done.stdout.decode("utf-8", errors="replace")
                return None if text == CLIPBOARD_SENTINEL else text
        return None
