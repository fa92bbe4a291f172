#!/usr/bin/env python3
"""End-to-end runs of the real Velmora program against the local platform.

Each scenario starts a virtual display, the stand-in platform on the address
the program was built with, and a copy of the program in a folder of its own
with a prepared "user.ini"; then it types the user name and the password,
presses 开始 and watches the platform's event log and the program's boxes
until the run ends, as a person at the desk would.  Screenshots of the main
moments go to --shots as <scenario>-NN-<moment>.png, next to the platform's
log and the program's output of the run.

Exit codes: 0 passed, 1 failed, 77 skipped (a tool or the address is not
usable here).
"""

import argparse
import base64
import binascii
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # keep the source folder clean
import desktop  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PLATFORM_SERVER = os.path.join(HERE, "platform", "platform_server.py")
DEFAULT_LAYOUT = os.path.join(HERE, "..", "..", "resources", "MainFrm.ui")

APP_TITLE = "Velmora"
CONGRATULATION = "恭喜你，所有课程已学完指定时间！"
RUN_ENDED = " 挂机终止！"
WRONG_PASSWORD = "密码不正确"
MINUTES = 5
SKIP = 77

USER = "alice"
PASSWORD = "Tr41n-me.now"
OTHER_USER = "bob"
OTHER_PASSWORD = "b0b-pass"


class ScenarioFailed(Exception):
    pass


class Run:
    """One scenario: the display, the platform, the program and the clock."""

    def __init__(self, args, name, bound):
        self.args = args
        self.name = name
        self.bound = bound
        self.started = time.monotonic()
        self.folder = tempfile.mkdtemp(prefix=f"velmora-e2e-{name}-")
        self.log_path = os.path.join(self.folder, "platform.log")
        self.app_out_path = os.path.join(self.folder, "app.out")
        self.layout = desktop.Layout(args.layout)
        self.desk = desktop.Desktop(args.shots, name)
        self.platform = None
        self.app = None
        self.main_window = None
        self.events = []
        self._log_offset = 0

    # -- clock --------------------------------------------------------------

    def elapsed(self):
        return time.monotonic() - self.started

    def check_time(self, what):
        if self.elapsed() > self.bound:
            raise ScenarioFailed(f"{what}: not done within the bound of {self.bound:.0f} s")

    def wait_for(self, what, condition, poll=0.5):
        """Polls `condition` until it gives something true; fails at the bound."""
        while True:
            self.check_alive(what)
            value = condition()
            if value:
                return value
            self.check_time(what)
            time.sleep(poll)

    def pause(self, seconds, what):
        """Waits, watching that the program stays up."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.check_alive(what)
            time.sleep(0.25)

    # -- processes ----------------------------------------------------------

    def start_platform(self, *platform_args):
        root = urllib.parse.urlsplit(self.args.root_url)
        port = root.port or 80
        with socket.socket() as probe:
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                raise ScenarioFailed(f"port {port} of 127.0.0.1 is in use (a demo platform still "
                                     f"running?): the program is built for {self.args.root_url}")
        out = os.path.join(self.folder, "platform.out")
        with open(out, "w") as sink:
            self.platform = desktop.start_process(
                [sys.executable, PLATFORM_SERVER, "--port", str(port), "--log", self.log_path,
                 *platform_args],
                stdout=sink, stderr=subprocess.STDOUT)

        def listening():
            with open(out, encoding="utf-8", errors="replace") as f:
                return "listening on " in f.read()
        while not listening():
            if self.platform.poll() is not None:
                with open(out, encoding="utf-8", errors="replace") as f:
                    raise ScenarioFailed(f"the platform did not start: {f.read().strip()}")
            self.check_time("starting the platform")
            time.sleep(0.1)

    def start_program(self):
        folder = os.path.join(self.folder, "program")
        os.makedirs(folder)
        shutil.copy2(self.args.app, os.path.join(folder, "Quorrel"))
        with open(os.path.join(folder, "user.ini"), "wb") as ini:
            ini.write(f"[LastVisit]\r\nMinutes={MINUTES}\r\n".encode("gbk"))
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        settings = {
            "QT_QPA_PLATFORM": "xcb",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
        }
        # As scripts/run.sh does: the engine's sandbox is off only for root,
        # where the engine refuses to run with it.
        if os.geteuid() == 0:
            settings["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        env = self.desk.env(settings)
        with open(self.app_out_path, "w") as sink:
            self.app = desktop.start_process([os.path.join(folder, "Quorrel")], cwd=folder, env=env,
                                             stdout=sink, stderr=subprocess.STDOUT)
        self.program_folder = folder

    def check_alive(self, what):
        if self.app is not None and self.app.poll() is not None:
            raise ScenarioFailed(f"{what}: the program ended by itself (exit code {self.app.returncode})")
        if self.platform is not None and self.platform.poll() is not None:
            raise ScenarioFailed(f"{what}: the platform ended (exit code {self.platform.returncode})")

    def close(self):
        desktop.stop_process(self.app)
        desktop.stop_process(self.platform)
        self.desk.close()
        for name, path in (("platform.log", self.log_path), ("app.log", self.app_out_path)):
            if os.path.exists(path):
                shutil.copy2(path, os.path.join(self.args.shots, f"{self.name}-{name}"))
        shutil.rmtree(self.folder, ignore_errors=True)

    # -- the platform's log ---------------------------------------------------

    def new_events(self):
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, encoding="utf-8") as f:
            f.seek(self._log_offset)
            text = f.read()
        complete = text[:text.rfind("\n") + 1]
        self._log_offset += len(complete.encode("utf-8"))
        # Only "\n" ends a line: a name may hold U+2028 and its kin, which
        # str.splitlines() would also break at.
        fresh = [json.loads(line) for line in complete.split("\n") if line.strip()]
        self.events.extend(fresh)
        return fresh

    # -- the window -----------------------------------------------------------

    def find_main_window(self):
        def normal_window():
            for window in self.desk.windows(APP_TITLE):
                if "_NET_WM_WINDOW_TYPE_NORMAL" in self.desk.window_type(window):
                    return window
            return None
        self.main_window = self.wait_for("waiting for the main window", normal_window)
        # Let the first page and the controls paint.
        self.pause(1.5, "waiting for the main window to paint")
        return self.main_window

    def click_control(self, name):
        x, y = self.layout.centre(name)
        self.desk.click(self.main_window, x, y)

    def message_panel_centre(self, control):
        """The message panel is kept centred on the window; `control` lies in it."""
        _, _, width, height = self.desk.geometry(self.main_window)
        px, py, pw, ph = self.layout.rect("PanMsg")
        cx, cy, cw, ch = self.layout.rect(control)
        left = (width - pw) // 2 + cx - px
        top = (height - ph) // 2 + cy - py
        return left + cw // 2, top + ch // 2

    def log_in_and_start(self, user, password):
        self.find_main_window()
        self.desk.screenshot("window")
        self.click_control("CbName")
        self.desk.type_text(user)
        self.click_control("EdPwd")
        self.desk.type_text(password)
        self.desk.park_mouse()
        self.desk.screenshot("typed")
        self.click_control("SbRun")
        self.desk.park_mouse()
        self.pause(1.0, "after pressing 开始")
        self.desk.screenshot("started")

    def find_box(self):
        for window in self.desk.windows(APP_TITLE):
            if window != self.main_window and "_NET_WM_WINDOW_TYPE_DIALOG" in self.desk.window_type(window):
                return window
        return None

    def read_box(self, box):
        """Selects the box's text with the mouse and copies it with Ctrl+C."""
        _, _, width, _ = self.desk.geometry(box)
        for y in (18, 14, 24, 30):
            self.desk.clear_clipboard()
            self.desk.click(box, width // 2, y, repeat=3)
            self.desk.key("ctrl+a", "ctrl+c")
            text = self.desk.clipboard()
            if text:
                self.desk.park_mouse()
                return text.strip()
        raise ScenarioFailed("could not copy the text of the program's message box")

    def close_box(self, box):
        self.desk.key("Return")
        self.wait_for("closing the message box", lambda: box not in self.desk.windows(APP_TITLE))

    def read_message_panel(self):
        """Opens the message panel with its button and copies the memo's text."""
        self.click_control("SpeedButton1")
        x, y = self.message_panel_centre("MemoMsg")
        self.desk.clear_clipboard()
        self.desk.click(self.main_window, x, y)
        self.desk.key("ctrl+a", "ctrl+c")
        self.desk.park_mouse()
        return self.desk.clipboard() or ""

    def watch_until_box(self, what, on_event=None):
        """Follows the run until the program shows a box; a screenshot after each
        login and course start, taken once the page had time to show it.
        `on_event(event)` may give (delay in seconds, action) to run an action
        that much later."""
        due = []
        while True:
            for event in self.new_events():
                kind = event.get("event")
                if kind == "login":
                    due.append((time.monotonic() + 2.0, lambda: self.desk.screenshot("logged-in")))
                elif kind == "course_start":
                    number = sum(1 for e in self.events if e.get("event") == "course_start")
                    due.append((time.monotonic() + 2.0,
                                lambda n=number: self.desk.screenshot(f"course-{n}-started")))
                if on_event is not None:
                    action = on_event(event)
                    if action is not None:
                        due.append((time.monotonic() + action[0], action[1]))
            now = time.monotonic()
            for item in [d for d in due if d[0] <= now]:
                due.remove(item)
                item[1]()
            box = self.find_box()
            if box is not None:
                self.pause(0.5, what)
                self.new_events()
                return box
            self.check_alive(what)
            self.check_time(what)
            time.sleep(0.5)


# ---------------------------------------------------------------------------
# The program's processes

def process_parents():
    """pid -> parent pid of every process that can be read."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (name) state ppid ...": the name may hold blanks and parentheses.
        fields = stat[stat.rfind(b")") + 2:].split()
        if len(fields) > 1:
            parents[int(name)] = int(fields[1])
    return parents


def renderer_processes(app_pid):
    """The program's page renderers. The engine forks them from its zygote, a
    child of the program: without the engine's sandbox they are the zygote's
    children; with it, the zygote forks a second one inside the sandbox, and
    the renderers are its children. So: the descendants of the program's
    zygote that have no children of their own."""
    parents = process_parents()
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    zygotes = []
    for pid in children.get(app_pid, []):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"--type=zygote" in f.read():
                    zygotes.append(pid)
        except OSError:
            continue
    below, renderers = list(zygotes), []
    while below:
        pid = below.pop()
        for child in children.get(pid, []):
            (below if child in children else renderers).append(child)
    return sorted(renderers)


# ---------------------------------------------------------------------------
# Checks

def memo_lines(memo):
    """The message panel's lines; only "\n" ends one (a page's text may hold
    U+2028, which str.splitlines() would also break at)."""
    return [line for line in memo.split("\n") if line.strip()]


def events_of(run, kind):
    return [e for e in run.events if e.get("event") == kind]


def check_courses_studied(run, courses):
    """Every course was started and ended, with at least the target minutes."""
    for course in courses:
        starts = [e for e in events_of(run, "course_start") if e.get("course") == course]
        ends = [e for e in events_of(run, "course_end") if e.get("course") == course]
        if not starts or not ends:
            raise ScenarioFailed(f"course {course}: started {len(starts)} times, ended {len(ends)} times")
        before, studied = starts[-1]["minutes"], ends[-1]["minutes"]
        if before + studied < MINUTES:
            raise ScenarioFailed(f"course {course}: ended with {before} + {studied} minutes, "
                                 f"below the target of {MINUTES}")
    if events_of(run, "course_drop"):
        raise ScenarioFailed(f"a course visit was left without being ended: {events_of(run, 'course_drop')}")


def check_single_login(run, user):
    logins = events_of(run, "login")
    if [e.get("user") for e in logins] != [user]:
        raise ScenarioFailed(f"expected one login of {user}, the platform saw {logins}")
    refused = events_of(run, "login_refused")
    if refused:
        raise ScenarioFailed(f"the platform refused logins: {refused}")


def fail_on_repeated_action(run):
    """A watcher for watch_until_box that fails the run as soon as the platform
    sees an action done again: a second login, a start clicked again on the
    course under way, a course started while another one runs, or (where the
    platform answers late) a request sent again while its answer is on the way."""
    logins = []

    def watch(event):
        kind = event.get("event")
        if kind == "login":
            logins.append(run.elapsed())
            if len(logins) > 1:
                raise ScenarioFailed(f"the platform saw login {len(logins)} of {event.get('user')} "
                                     f"{logins[-1]:.0f} s into the run, {logins[-1] - logins[0]:.0f} s "
                                     "after the first: the login was posted again")
        elif kind == "course_start_repeat":
            raise ScenarioFailed(f"course {event.get('course')}: its start was clicked again "
                                 f"{run.elapsed():.0f} s into the run, while its visit was under way")
        elif kind == "course_drop":
            raise ScenarioFailed(f"course {event.get('course')}: its visit was dropped unended "
                                 f"{run.elapsed():.0f} s into the run, another course was started")
        elif kind == "asked_again":
            raise ScenarioFailed(f"{event.get('method')} {event.get('path')} was sent again "
                                 f"{run.elapsed():.0f} s into the run while the platform's answer "
                                 "to it was on its way")
        return None
    return watch


def check_one_start_per_visit(run, courses):
    """Each course was started once per visit: every start followed by its end."""
    for course in courses:
        steps = [e.get("event") for e in run.events
                 if e.get("course") == course and e.get("event") in ("course_start", "course_end")]
        if not steps or steps != ["course_start", "course_end"] * (len(steps) // 2):
            raise ScenarioFailed(f"course {course}: expected each start followed by its end, "
                                 f"the platform saw {steps}")
    repeats = events_of(run, "course_start_repeat")
    if repeats:
        raise ScenarioFailed(f"a course's start was clicked again during its visit: {repeats}")


def check_password_not_printed(run, password):
    """The program writes nothing of the password to its output."""
    with open(run.app_out_path, encoding="utf-8", errors="replace") as f:
        if password in f.read():
            raise ScenarioFailed("the program's output holds the password")


def read_ini(path):
    sections = {}
    current = None
    with open(path, "rb") as f:
        for raw in f.read().decode("gbk").split("\n"):
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key] = value
    return sections


def check_saved_login(run, user, password):
    """user.ini keeps the user and the password, protected, not as typed."""
    ini = read_ini(os.path.join(run.program_folder, "user.ini"))
    login = ini.get("LoginInfo", {})
    if login.get("Users") != user + "^":
        raise ScenarioFailed(f"user.ini [LoginInfo] Users is {login.get('Users')!r}, expected {user + '^'!r}")
    saved = login.get("Pwds", "")
    if not saved.endswith("^") or saved.count("^") != 1:
        raise ScenarioFailed(f"user.ini [LoginInfo] Pwds is {saved!r}: expected one password")
    protected = saved[:-1]
    if password in protected or protected == "":
        raise ScenarioFailed("user.ini [LoginInfo] Pwds holds the password as typed")
    try:
        base64.b64decode(protected, validate=True)
    except (binascii.Error, ValueError):
        raise ScenarioFailed(f"user.ini [LoginInfo] Pwds is not Base64 text: {protected!r}")
    visit = ini.get("LastVisit", {})
    if visit.get("User") != user or visit.get("Minutes") != str(MINUTES):
        raise ScenarioFailed(f"user.ini [LastVisit] is {visit}")


def expect_congratulation(run, on_event=None):
    box = run.watch_until_box("waiting for the end of the run", on_event)
    run.desk.screenshot("box")
    text = run.read_box(box)
    if text != CONGRATULATION:
        raise ScenarioFailed(f"the run ended with the box {text!r}, not the congratulation")
    run.close_box(box)
    run.pause(1.0, "after closing the box")
    run.desk.screenshot("idle")


# ---------------------------------------------------------------------------
# Scenarios

def scenario_three_courses(run):
    """Nobody logged in, three courses below the target, one with its player
    in a new window: all studied to the target, then the congratulation."""
    courses = ["课堂教学设计与实践", "信息技术与学科融合", "班级管理案例研究"]
    run.start_platform("--users", f"{USER}:{PASSWORD}",
                       "--course", f"{courses[0]}:0",
                       "--course", f"{courses[1]}:2:new-window",
                       "--course", f"{courses[2]}:3")
    run.desk.open()
    run.start_program()
    run.log_in_and_start(USER, PASSWORD)
    expect_congratulation(run)
    check_single_login(run, USER)
    if events_of(run, "logout"):
        raise ScenarioFailed(f"nobody was logged in, yet the platform saw {events_of(run, 'logout')}")
    check_courses_studied(run, courses)
    check_saved_login(run, USER, PASSWORD)
    check_password_not_printed(run, PASSWORD)


def scenario_other_user(run):
    """Another user is logged in: the program logs that user out, then logs in
    and studies the course."""
    course = "师德修养专题"
    run.start_platform("--users", f"{USER}:{PASSWORD}", f"{OTHER_USER}:{OTHER_PASSWORD}",
                       "--prelogged", OTHER_USER, "--course", f"{course}:1")
    run.desk.open()
    run.start_program()
    run.log_in_and_start(USER, PASSWORD)
    expect_congratulation(run)
    kinds = [(e.get("event"), e.get("user")) for e in run.events]
    if ("logout", OTHER_USER) not in kinds or ("login", USER) not in kinds:
        raise ScenarioFailed(f"expected a logout of {OTHER_USER} and a login of {USER}: {kinds}")
    if kinds.index(("logout", OTHER_USER)) > kinds.index(("login", USER)):
        raise ScenarioFailed(f"{USER} logged in before {OTHER_USER} was logged out: {kinds}")
    check_single_login(run, USER)
    check_courses_studied(run, [course])
    check_password_not_printed(run, PASSWORD)


def scenario_wrong_password(run):
    """A wrong password: the run stops with the page's message and " 挂机终止！",
    the message panel keeps the line, and nothing is clicked afterwards."""
    run.start_platform("--users", f"{USER}:{PASSWORD}", "--course", "课堂教学设计与实践:0")
    run.desk.open()
    run.start_program()
    run.log_in_and_start(USER, PASSWORD + "x")
    box = run.watch_until_box("waiting for the login to be refused")
    box_seen = len(run.events)
    run.desk.screenshot("box")
    text = run.read_box(box)
    if text != WRONG_PASSWORD + RUN_ENDED:
        raise ScenarioFailed(f"the stop box reads {text!r}, expected {WRONG_PASSWORD + RUN_ENDED!r}")
    refused = events_of(run, "login_refused")
    if len(refused) != 1 or refused[0].get("message") != WRONG_PASSWORD or events_of(run, "login"):
        raise ScenarioFailed(f"expected one refused login and no login: {run.events}")
    run.close_box(box)
    closed = time.monotonic()

    memo = run.read_message_panel()
    run.desk.screenshot("message-panel")
    lines = memo_lines(memo)
    if len(lines) != 1 or not re.fullmatch(r"\d.*\d:\d\d.* " + re.escape(WRONG_PASSWORD), lines[0]):
        raise ScenarioFailed(f"the message panel reads {memo!r}: expected one line with the date, "
                             f"the time and {WRONG_PASSWORD!r}")

    run.pause(max(0.0, 8.0 - (time.monotonic() - closed)), "watching the stopped run")
    run.new_events()
    if len(run.events) != box_seen:
        raise ScenarioFailed(f"the platform saw more after the stop: {run.events[box_seen:]}")
    run.desk.screenshot("stopped")
    check_password_not_printed(run, PASSWORD + "x")


RENDERER_ENDED = "页面渲染进程意外结束，已重新载入页面。"
RENDERER_HUNG = "页面长时间无响应，已结束其渲染进程并重新载入页面。"


def scenario_renderer_recovery(run):
    """The first course's page hangs its renderer in an endless script loop
    once, and the test kills the renderer during the second course: each time
    the program ends or replaces the renderer and loads the page again by
    itself, with one line in the message panel, and the run still studies
    every course to the target and ends with the congratulation."""
    courses = ["课堂教学设计与实践", "信息技术与学科融合", "班级管理案例研究"]
    run.start_platform("--users", f"{USER}:{PASSWORD}",
                       "--course", f"{courses[0]}:0", "--course", f"{courses[1]}:0",
                       "--course", f"{courses[2]}:2", "--hang-course", courses[0],
                       "--minutes-per-second", "30")
    run.desk.open()
    run.start_program()
    run.log_in_and_start(USER, PASSWORD)

    killed = []

    def kill_renderers():
        pids = renderer_processes(run.app.pid)
        if not pids:
            raise ScenarioFailed("found no renderer process of the program to end")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        killed.append((time.monotonic(), pids))
        print(f"killed the program's renderer processes {pids}")

    def on_event(event):
        if event.get("event") == "course_start" and event.get("course") == courses[1] and not killed:
            return 3.0, kill_renderers
        return None

    shown = {}

    def note_page(event):
        if event.get("event") == "course_page":
            shown.setdefault(event.get("course"), []).append((time.monotonic(), event))
        return on_event(event)

    box = run.watch_until_box("waiting for the end of the run", note_page)
    run.desk.screenshot("box")
    text = run.read_box(box)
    if text != CONGRATULATION:
        raise ScenarioFailed(f"the run ended with the box {text!r}, not the congratulation")
    run.close_box(box)
    check_single_login(run, USER)
    check_courses_studied(run, courses)

    hung = [e for e in events_of(run, "course_page") if e.get("hang")]
    if len(hung) != 1 or hung[0].get("course") != courses[0]:
        raise ScenarioFailed(f"expected one hanging page of {courses[0]}: {hung}")
    if not killed:
        raise ScenarioFailed(f"the renderer was never killed during {courses[1]}")

    # How long each recovery took: from the loop's start (2 s after the page
    # was served) or the kill, to the page asked for again.
    pages = shown.get(courses[0], [])
    hang_at = next(t for t, e in pages if e.get("hang"))
    again = [t for t, e in pages if t > hang_at and e.get("running")]
    kill_at = killed[0][0]
    after_kill = [t for t, e in shown.get(courses[1], []) if t > kill_at and e.get("running")]
    if not again or not after_kill:
        raise ScenarioFailed("a course page was not asked for again after its renderer failed")
    print(f"recovery from the hang: page asked for again {again[0] - hang_at - 2.0:.1f} s after the loop began")
    print(f"recovery from the kill: page asked for again {after_kill[0] - kill_at:.1f} s after the kill")

    memo = run.read_message_panel()
    run.desk.screenshot("message-panel")
    lines = memo_lines(memo)
    stamped = r"\d.*\d:\d\d.* "
    if (len(lines) != 2 or not re.fullmatch(stamped + re.escape(RENDERER_HUNG), lines[0])
            or not re.fullmatch(stamped + re.escape(RENDERER_ENDED), lines[1])):
        raise ScenarioFailed(f"the message panel reads {memo!r}: expected a line with the date and time "
                             f"for the hung page, then one for the ended renderer")


def scenario_slow_login(run):
    """The platform's login check answers only after 7 s, past the program's
    deadline for a page call: the login click still took effect, so the program
    must not click again nor take the logged-in start page for a missing login
    form. It logs in once, studies the course and ends with the congratulation."""
    delay = 7.0
    course = "课堂教学设计与实践"
    run.start_platform("--users", f"{USER}:{PASSWORD}", "--course", f"{course}:0",
                       "--login-check-delay", str(delay))
    run.desk.open()
    run.start_program()
    started = time.monotonic()
    run.log_in_and_start(USER, PASSWORD)
    expect_congratulation(run)
    check_single_login(run, USER)
    check_courses_studied(run, [course])
    check_password_not_printed(run, PASSWORD)

    checks = events_of(run, "login_check")
    if len(checks) != 1:
        raise ScenarioFailed(f"expected one login check, the platform saw {len(checks)}")
    # Once logged in, the start page is shown once after the login itself
    # (and again only if step 8 wrongly looks for the login form there).
    order = [e.get("event") for e in run.events]
    after_login = order[order.index("login"):]
    start_pages = after_login[:after_login.index("course_start")].count("start_page")
    if start_pages > 1:
        raise ScenarioFailed(f"the start page was loaded {start_pages} times after the login: {order}")
    print(f"slow login check ({delay:.0f} s): one login check, one login, "
          f"{start_pages} start page load(s) after the login before the course started; "
          f"run ended {time.monotonic() - started:.0f} s after Start")


def scenario_slow_platform(run):
    """Every answer of the platform (pages, frames, redirects and the pages'
    own posts) comes 10 s late, while each request takes effect at once: the
    browser shows the old page meanwhile, and the program must wait for the
    new one instead of acting on the old one again. The start page shows its
    login form in a header frame that posts into itself (the answer there
    sends the whole page on), so only the frame navigates while the login is
    on its way; and it holds a tracking frame answered with 204, which never
    gets a document and must not hold the page back. The program logs in
    once, starts each course once per visit (one course plays in a new
    window), leaves the message panel empty (a slow answer is no hung
    renderer) and ends with the congratulation. A second login or a page
    asked for again while on its way fails the run at once."""
    delay = 10.0
    courses = ["课堂教学设计与实践", "信息技术与学科融合"]
    run.start_platform("--users", f"{USER}:{PASSWORD}",
                       "--course", f"{courses[0]}:0", "--course", f"{courses[1]}:2:new-window",
                       "--login-frame", "--tracking-frame", "--answer-delay", str(delay))
    run.desk.open()
    run.start_program()
    run.log_in_and_start(USER, PASSWORD)
    expect_congratulation(run, fail_on_repeated_action(run))
    check_single_login(run, USER)
    check_one_start_per_visit(run, courses)
    check_courses_studied(run, courses)
    check_password_not_printed(run, PASSWORD)
    memo = run.read_message_panel()
    run.desk.screenshot("message-panel")
    if memo_lines(memo):
        raise ScenarioFailed(f"the message panel reads {memo!r}: expected it empty")
    print(f"every answer {delay:.0f} s late: one login, "
          f"{len(events_of(run, 'course_start'))} course visits, run ended {run.elapsed():.0f} s after start")


SCENARIOS = {
    "three-courses": (scenario_three_courses, 240),
    "other-user": (scenario_other_user, 150),
    "wrong-password": (scenario_wrong_password, 90),
    "renderer-recovery": (scenario_renderer_recovery, 240),
    "slow-login": (scenario_slow_login, 180),
    "slow-platform": (scenario_slow_platform, 540),
}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--app", required=True, help="the built Quorrel executable")
    parser.add_argument("--root-url", required=True, help="the platform address the program is built with")
    parser.add_argument("--shots", required=True, help="folder for screenshots and logs")
    parser.add_argument("--layout", default=DEFAULT_LAYOUT, help="the main window's layout file")
    args = parser.parse_args(argv)

    missing = desktop.missing_tools()
    if missing:
        print(f"skipped: missing {', '.join(missing)} (scripts/install-deps.sh installs them)")
        return SKIP
    root = urllib.parse.urlsplit(args.root_url)
    if root.scheme != "http" or root.hostname not in ("127.0.0.1", "localhost") or root.path != "/":
        print(f"skipped: the program is built for {args.root_url}; the local platform serves "
              "http://127.0.0.1:<port>/ only")
        return SKIP
    if not os.access(args.app, os.X_OK):
        print(f"the program {args.app} is not built")
        return 1

    os.makedirs(args.shots, exist_ok=True)
    for name in os.listdir(args.shots):
        if name.startswith(args.scenario + "-"):
            os.remove(os.path.join(args.shots, name))

    scenario, bound = SCENARIOS[args.scenario]
    run = Run(args, args.scenario, bound)
    try:
        scenario(run)
        print(f"{args.scenario}: passed in {run.elapsed():.0f} s")
        return 0
    except (ScenarioFailed, RuntimeError, subprocess.TimeoutExpired) as error:
        print(f"{args.scenario}: FAILED after {run.elapsed():.0f} s: {error}")
        if run.desk.display:
            shot = run.desk.screenshot("failure")
            if shot:
                print(f"last screenshot: {shot}")
        run.new_events()
        print("platform events:")
        for event in run.events:
            print("  " + json.dumps(event, ensure_ascii=False))
        return 1
    finally:
        run.close()
        print(f"screenshots and logs: {args.shots}/{args.scenario}-*")


if __name__ == "__main__":
    sys.exit(main())
