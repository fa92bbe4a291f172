#!/usr/bin/env python3
"""Walks the local training platform over HTTP the way Velmora walks it.

Starts platform_server.py on a free port of 127.0.0.1, logs in and out,
follows the links Velmora clicks, reads the course table the way Velmora
counts tables, starts and ends courses and checks the JSON-lines log.
"""

import html.parser
import http.cookiejar
import json
import os
import re
import selectors
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "platform_server.py")
PLAN = "/NetWorkIndex/MainSelectPlan.aspx"
TIP = re.compile(r"^本次已学总时间：(\d+)分钟$")
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
DEADLINE = 5.0


# ---------------------------------------------------------------------------
# A small document tree, enough to look pages up as the program does.

class Node:
    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = dict(attrs)
        self.parent = parent
        self.children = []

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def walk(self):
        for child in self.children:
            if isinstance(child, Node):
                yield child
                yield from child.walk()

    def find_all(self, tag):
        return [n for n in self.walk() if n.tag == tag]

    def by_id(self, ident):
        return next((n for n in self.walk() if n.attrs.get("id") == ident), None)

    def rows(self):
        # Rows of this table, not of tables nested in it.
        found = []

        def visit(node):
            for child in node.children:
                if isinstance(child, Node):
                    if child.tag == "tr":
                        found.append(child)
                    elif child.tag != "table":
                        visit(child)
        visit(self)
        return found

    def cells(self):
        return [c for c in self.children if isinstance(c, Node) and c.tag in ("td", "th")]


class TreeBuilder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", [], None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        if tag not in VOID:
            self.current = node

    def handle_endtag(self, tag):
        node = self.current
        while node is not None and node.tag != tag:
            node = node.parent
        if node is not None and node.parent is not None:
            self.current = node.parent

    def handle_data(self, data):
        self.current.children.append(data)


def parse(text):
    builder = TreeBuilder()
    builder.feed(text)
    builder.close()
    return builder.root


# ---------------------------------------------------------------------------
# The platform process and a browser-like client.

class PlatformProcess:
    def __init__(self, *args):
        self.dir = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.dir.name, "platform.log")
        self.proc = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", "--log", self.log_path, *args],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8")
        self.banner = self._first_line()
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:\d+/)\n", self.banner)
        if not match:
            self.stop()
            raise AssertionError(f"unexpected start-up line {self.banner!r}")
        self.root = match.group(1)

    def _first_line(self):
        with selectors.DefaultSelector() as sel:
            sel.register(self.proc.stdout, selectors.EVENT_READ)
            if not sel.select(timeout=10):
                self.stop()
                raise AssertionError("the platform did not start within 10 s")
        return self.proc.stdout.readline()

    def events(self, kind=None):
        with open(self.log_path, encoding="utf-8") as f:
            entries = [json.loads(line) for line in f if line.strip()]
        return [e for e in entries if kind is None or e["event"] == kind]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.dir.cleanup()
        return self.proc.returncode


class Browser:
    """One browser session: its own cookies, following redirects."""

    def __init__(self, root):
        self.root = root
        self.opener = urllib.request.build_opener(
            urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))

    def _open(self, path, data=None, content_type=None):
        request = urllib.request.Request(urllib.parse.urljoin(self.root, path), data=data)
        if content_type:
            request.add_header("Content-Type", content_type)
        with self.opener.open(request, timeout=10) as response:
            self.status = response.status
            return response.geturl(), response.read().decode("utf-8")

    def get(self, path):
        """Returns (path after redirects, document tree); the answer's status
        stays in self.status."""
        url, body = self._open(path)
        return urllib.parse.urlsplit(url).path, parse(body)

    def post_form(self, path, fields):
        url, body = self._open(path, urllib.parse.urlencode(fields).encode(),
                               "application/x-www-form-urlencoded")
        return urllib.parse.urlsplit(url).path, parse(body)

    def post_json(self, path, value):
        _, body = self._open(path, json.dumps(value).encode(), "application/json; charset=utf-8")
        return json.loads(body)

    def login(self, name, password):
        """What the login button does: the check, then the form."""
        answer = self.post_json("/Login/CheckLogin.ashx", {"name": name, "pw": password})
        if answer["ok"]:
            self.post_form("/Login.aspx", {"TxtName": name, "TxtPw": password})
        return answer


def link_equal(doc, text):
    return next((a for a in doc.find_all("a") if a.text() == text), None)


def link_containing(doc, text):
    return next((a for a in doc.find_all("a") if text in a.text()), None)


def timed(call, *args):
    """(seconds the call took, its result)."""
    sent = time.monotonic()
    result = call(*args)
    return time.monotonic() - sent, result


def wait_for(probe, what):
    """Polls probe() until it gives a true value; fails after DEADLINE seconds."""
    end = time.monotonic() + DEADLINE
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


# ---------------------------------------------------------------------------

MARKUP_NAME = '<b>A&B</b> "Q"'
COURSES = [
    {"name": "语文教学设计", "minutes": 20},
    {"name": "信息技术应用", "minutes": 50, "new_window": True},
    {"name": MARKUP_NAME, "minutes": 60, "required": 90},
]
SECRET = "pw-that-must-not-leak"


class PlatformCase(unittest.TestCase):
    platform = None

    def logged_in(self, name, password):
        browser = Browser(self.platform.root)
        self.assertTrue(browser.login(name, password)["ok"])
        return browser

    def course_table(self, browser):
        """The fifth table: the page's own tables first, then its frame's."""
        path, doc = browser.get("/NetWorkIndex/StudyTaskList.aspx")
        self.assertEqual(path, "/NetWorkIndex/StudyTaskList.aspx")
        frames = doc.find_all("iframe")
        self.assertEqual(len(frames), 1)
        _, frame = browser.get(frames[0].attrs["src"])
        tables = doc.find_all("table") + frame.find_all("table")
        self.assertGreaterEqual(len(tables), 5)
        return tables[4], frame

    def minutes_in_table(self, browser):
        table, _ = self.course_table(browser)
        return {r.cells()[0].text(): r.cells()[2].text() for r in table.rows()[1:]}


class RoadTest(PlatformCase):
    """Each test logs in with an account of its own, so their records stay apart."""

    @classmethod
    def setUpClass(cls):
        cls.courses_dir = tempfile.TemporaryDirectory()
        courses = os.path.join(cls.courses_dir.name, "courses.json")
        with open(courses, "w", encoding="utf-8") as f:
            json.dump(COURSES, f, ensure_ascii=False)
        # 6000 study seconds per real second: 100 minutes per second.
        cls.platform = PlatformProcess("--users", "demo:demo123", "window:w1", "switch:s1", "reader:r1",
                                       "--courses", courses, "--captcha-user", "robot",
                                       "--minutes-per-second", "6000")

    @classmethod
    def tearDownClass(cls):
        cls.platform.stop()
        cls.courses_dir.cleanup()

    def test_visitor_sees_login_form_and_refusals(self):
        browser = Browser(self.platform.root)
        _, start = browser.get("/")
        self.assertIsNotNone(start.by_id("TxtName"))
        self.assertEqual(start.by_id("TxtPw").attrs.get("type"), "password")
        self.assertIsNotNone(start.by_id("BtnLogin_1"))
        self.assertIsNone(start.by_id("LblLoginName"))
        # Without the frame options the start page has no frame.
        self.assertEqual(start.find_all("iframe"), [])
        cases = [
            ("nobody", SECRET, "该用户不存在"),
            ("demo", SECRET, "密码不正确"),
            ("demo", "", "密码不正确"),
            ("robot", SECRET, "验证码"),
        ]
        before = len(self.platform.events("login_refused"))
        for name, password, message in cases:
            with self.subTest(name=name, message=message):
                answer = browser.login(name, password)
                self.assertFalse(answer["ok"])
                self.assertIn(message, answer["msg"])
        # Posting the form past the check logs nobody in either.
        path, start = browser.post_form("/Login.aspx", {"TxtName": "demo", "TxtPw": SECRET})
        self.assertEqual(path, "/")
        self.assertIsNotNone(start.by_id("TxtName"))
        refused = self.platform.events("login_refused")[before:]
        self.assertEqual([e["user"] for e in refused], ["nobody", "demo", "demo", "robot"])
        with open(self.platform.log_path, encoding="utf-8") as f:
            self.assertNotIn(SECRET, f.read())

    def test_visitor_is_sent_to_start_page(self):
        browser = Browser(self.platform.root)
        for path in (PLAN, "/NetWorkIndex/StudyArea.aspx", "/NetWorkIndex/StudyTaskList.aspx",
                     "/NetWorkIndex/CourseStudy.aspx?id=1", "/NetWorkIndex/CoursePlayer.aspx?id=2"):
            with self.subTest(path=path):
                final, doc = browser.get(path)
                self.assertEqual(final, "/")
                self.assertIsNotNone(doc.by_id("TxtName"))
        self.assertFalse(browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": 1})["ok"])

    def test_road_of_one_course(self):
        browser = self.logged_in("demo", "demo123")
        self.assertEqual(self.platform.events("login")[-1]["user"], "demo")

        # The logged-in box; the start page leads on only through the entry link.
        _, start = browser.get("/")
        self.assertEqual(start.by_id("LblLoginName").text(), "demo")
        self.assertEqual(start.by_id("HlnkIn").attrs["href"], PLAN)
        self.assertIsNotNone(start.by_id("BtnExit"))
        self.assertIsNone(link_equal(start, "课程学习区"))

        # Plan page -> course study area -> study task list, by exact link texts;
        # a longer text holding the same words comes first on each page.
        _, plan = browser.get(PLAN)
        self.assertNotEqual(link_containing(plan, "课程学习区").text(), "课程学习区")
        _, area = browser.get(link_equal(plan, "课程学习区").attrs["href"])
        self.assertNotEqual(link_containing(area, "学习任务单").text(), "学习任务单")
        task_href = link_equal(area, "学习任务单").attrs["href"]
        self.assertEqual(task_href, "/NetWorkIndex/StudyTaskList.aspx")

        table, frame = self.course_table(browser)
        header = table.rows()[0].cells()
        self.assertGreaterEqual(len(header), 3)
        self.assertIn("已学学时", header[2].text())
        rows = [(r.cells()[0].text(), r.cells()[2].text()) for r in table.rows()[1:]]
        self.assertEqual(rows, [("语文教学设计", "20分钟"), ("信息技术应用", "50分钟"),
                                (MARKUP_NAME, "60分钟")])
        link = link_containing(frame, "语文教学设计")
        self.assertEqual(link.attrs.get("target"), "_top")

        # The course page before and after the start button.
        course_path = link.attrs["href"]
        _, page = browser.get(course_path)
        self.assertIsNotNone(page.by_id("btnStart"))
        self.assertIsNone(page.by_id("divTotalTimeTip"))
        self.assertIsNotNone(link_equal(page, "课程学习区"))
        answer = browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": 1})
        self.assertEqual(answer, {"ok": True, "player": None})
        start_event = self.platform.events("course_start")[-1]
        self.assertEqual((start_event["user"], start_event["course"], start_event["minutes"]),
                         ("demo", "语文教学设计", 20))
        # A start clicked again while the visit runs changes nothing but is logged.
        self.assertTrue(browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": 1})["ok"])
        self.assertEqual(self.platform.events("course_start")[-1], start_event)
        repeat = self.platform.events("course_start_repeat")[-1]
        self.assertEqual((repeat["user"], repeat["course"]), ("demo", "语文教学设计"))

        def reading():
            _, doc = browser.get(course_path)
            self.assertIsNone(doc.by_id("btnStart"))
            self.assertIsNotNone(doc.by_id("btnEnd"))
            self.assertIsNotNone(link_equal(doc, "课程学习区"))
            match = TIP.match(doc.by_id("divTotalTimeTip").text())
            self.assertIsNotNone(match, doc.by_id("divTotalTimeTip").text())
            return int(match.group(1))
        first = reading()
        seen = wait_for(lambda: (lambda m: m if m > first else 0)(reading()), "study time to grow")

        # The end button records the minutes and leaves a page with the navigation.
        end_path, ended = browser.post_form("/NetWorkIndex/CourseEnd.aspx", {"id": "1"})
        self.assertNotEqual(end_path, course_path)
        self.assertIsNotNone(link_equal(ended, "课程学习区"))
        self.assertIsNone(ended.by_id("divTotalTimeTip"))
        end = self.platform.events("course_end")[-1]
        self.assertEqual((end["user"], end["course"]), ("demo", "语文教学设计"))
        self.assertGreaterEqual(end["minutes"], seen)
        self.assertEqual(end["total"], 20 + end["minutes"])
        self.assertEqual(self.minutes_in_table(browser)["语文教学设计"], f"{end['total']}分钟")

        # Ending again records nothing; the course page offers the start again.
        browser.post_form("/NetWorkIndex/CourseEnd.aspx", {"id": "1"})
        self.assertEqual(self.platform.events("course_end")[-1], end)
        self.assertIsNotNone(browser.get(course_path)[1].by_id("btnStart"))

        # Log out: the start page shows the form again.
        path, start = browser.post_form("/Logout.aspx", {})
        self.assertEqual(path, "/")
        self.assertIsNotNone(start.by_id("TxtName"))
        self.assertIsNone(start.by_id("LblLoginName"))
        self.assertEqual(self.platform.events("logout")[-1]["user"], "demo")

    def test_course_in_new_window(self):
        browser = self.logged_in("window", "w1")
        answer = browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": 2})
        self.assertTrue(answer["ok"])
        player = answer["player"]
        self.assertTrue(player.startswith("/NetWorkIndex/CoursePlayer.aspx"))

        # The main window's course page reads as for any course.
        _, page = browser.get("/NetWorkIndex/CourseStudy.aspx?id=2")
        self.assertRegex(page.by_id("divTotalTimeTip").text(), TIP)
        self.assertIsNotNone(page.by_id("btnEnd"))

        # The player offers its own end button once the 10 missing minutes are done.
        wait_for(lambda: browser.get(player)[1].by_id("btnEnd"), "the player's end button")
        self.assertTrue(browser.post_json("/NetWorkIndex/CourseEnd.ashx", {"id": 2})["ok"])
        end = self.platform.events("course_end")[-1]
        self.assertEqual(end["course"], "信息技术应用")
        self.assertGreaterEqual(end["minutes"], 10)

        # The main window's end button after the player's counts nothing twice.
        browser.post_form("/NetWorkIndex/CourseEnd.aspx", {"id": "2"})
        self.assertEqual(self.platform.events("course_end")[-1], end)
        self.assertEqual(self.minutes_in_table(browser)["信息技术应用"], f"{50 + end['minutes']}分钟")

    def test_starting_another_course_drops_the_running_one(self):
        browser = self.logged_in("switch", "s1")
        before = self.minutes_in_table(browser)[MARKUP_NAME]
        browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": 3})
        browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": 2})
        self.assertEqual(self.platform.events("course_drop")[-1]["course"], MARKUP_NAME)
        self.assertFalse(browser.post_json("/NetWorkIndex/CourseEnd.ashx", {"id": 3})["ok"])
        self.assertTrue(browser.post_json("/NetWorkIndex/CourseEnd.ashx", {"id": 2})["ok"])
        self.assertEqual(self.minutes_in_table(browser)[MARKUP_NAME], before)

    def test_names_stay_text(self):
        browser = self.logged_in("reader", "r1")
        table, frame = self.course_table(browser)
        self.assertEqual(table.rows()[3].cells()[0].text(), MARKUP_NAME)
        self.assertEqual(frame.find_all("b"), [])
        _, page = browser.get(link_containing(frame, MARKUP_NAME).attrs["href"])
        self.assertEqual(page.find_all("h2")[0].text(), MARKUP_NAME)

    def test_help_page(self):
        path, doc = Browser(self.platform.root).get("/help.html")
        self.assertEqual(path, "/help.html")
        self.assertIn("Velmora", doc.text())


class PreloggedTest(PlatformCase):
    def test_new_sessions_start_as_the_prelogged_user(self):
        self.platform = platform = PlatformProcess("--users", "demo:demo123", "other:x", "--prelogged", "other",
                                   "--course", "课程:甲:5", "--course", "课程乙:0:new-window")
        try:
            browser = Browser(platform.root)
            _, start = browser.get("/")
            self.assertEqual(start.by_id("LblLoginName").text(), "other")
            self.assertIsNotNone(start.by_id("HlnkIn"))
            _, start = browser.post_form("/Logout.aspx", {})
            self.assertIsNotNone(start.by_id("TxtName"))
            self.assertEqual(platform.events("logout")[-1]["user"], "other")

            # The session stays logged out; letters A-Z of a name match either case.
            self.assertTrue(browser.login("DEMO", "demo123")["ok"])
            _, start = browser.get("/")
            self.assertEqual(start.by_id("LblLoginName").text(), "demo")
            self.assertEqual(self.minutes_in_table(browser),
                             {"课程:甲": "5分钟", "课程乙": "0分钟"})
            self.assertEqual(browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": 2})["player"],
                             "/NetWorkIndex/CoursePlayer.aspx?id=2")

            _, other = Browser(platform.root).get("/")
            self.assertEqual(other.by_id("LblLoginName").text(), "other")
        finally:
            code = platform.stop()
        self.assertEqual(code, 0)


class LateAnswerTest(PlatformCase):
    def test_requests_take_effect_at_once_and_are_answered_late(self):
        delay = 2.0
        self.platform = platform = PlatformProcess("--users", "demo:demo123", "--course", "课程甲:0",
                                                   "--answer-delay", str(delay))
        try:
            answered = {}
            browser = Browser(platform.root)

            def log_in():
                # The form post and the redirect it answers with, each late.
                answered["page"] = browser.post_form("/Login.aspx", {"TxtName": "demo", "TxtPw": "demo123"})[1]
                answered["at"] = time.monotonic()
            sent = time.monotonic()
            login = threading.Thread(target=log_in)
            login.start()
            wait_for(lambda: platform.events("login"), "the login to take effect")
            logged_in = time.monotonic()
            # Another visitor meanwhile is not held behind the login's answer.
            _, visitor_page = Browser(platform.root).get("/")
            visited = time.monotonic()
            login.join(timeout=30)
            self.assertFalse(login.is_alive())
            self.assertLess(logged_in - sent, delay)
            self.assertGreaterEqual(answered["at"] - sent, 2 * delay)
            self.assertEqual(answered["page"].by_id("LblLoginName").text(), "demo")
            self.assertGreaterEqual(visited - logged_in, delay)
            self.assertLess(visited - logged_in, 1.5 * delay)
            self.assertIsNotNone(visitor_page.by_id("TxtName"))

            # The same browser asking for a page again while its answer is on
            # the way is logged; another browser's request for it is not.
            self.assertEqual(platform.events("asked_again"), [])
            course = "/NetWorkIndex/CourseStudy.aspx?id=1"
            first = threading.Thread(target=browser.get, args=(course,))
            first.start()
            wait_for(lambda: platform.events("course_page"), "the first request for the course page")
            other = threading.Thread(target=Browser(platform.root).get, args=(course,))
            other.start()
            browser.get(course)
            for thread in (first, other):
                thread.join(timeout=30)
            asked = platform.events("asked_again")
            self.assertEqual([(e["method"], e["path"]) for e in asked], [("GET", course)])
        finally:
            code = platform.stop()
        self.assertEqual(code, 0)


class FrameTest(PlatformCase):
    def test_login_in_a_header_frame_and_a_tracking_frame_all_answered_late(self):
        delay = 0.5
        self.platform = platform = PlatformProcess("--users", "demo:demo123", "--course", "课程甲:0",
                                                   "--login-frame", "--tracking-frame",
                                                   "--answer-delay", str(delay))
        try:
            browser = Browser(platform.root)

            def frames(doc):
                return {f.attrs.get("id"): f.attrs["src"] for f in doc.find_all("iframe")}

            # Logged out: the form is in a frame, not on the page; every
            # answer of the frames (the 204 too) comes late.
            _, start = browser.get("/")
            self.assertIsNone(start.by_id("TxtName"))
            self.assertEqual(set(frames(start)), {"frmLogin", "frmStat"})
            took, _ = timed(browser.get, frames(start)["frmStat"])
            self.assertEqual(browser.status, 204)
            self.assertGreaterEqual(took, delay)
            head_path = frames(start)["frmLogin"]
            took, (_, head) = timed(browser.get, head_path)
            self.assertGreaterEqual(took, delay)
            for ident in ("TxtName", "TxtPw", "BtnLogin_1"):
                self.assertIsNotNone(head.by_id(ident), ident)
            self.assertEqual(head.by_id("TxtPw").attrs.get("type"), "password")
            # The form posts into its own frame, after the login check.
            form = head.by_id("form1")
            self.assertEqual((form.attrs.get("action"), form.attrs.get("target")), (head_path, "_self"))
            self.assertIn("/Login/CheckLogin.ashx", "".join(s.text() for s in head.find_all("script")))

            def sends_top_on(doc):
                return any(re.search(r"\btop\.location(\.href)?\s*=\s*'/'", s.text())
                           for s in doc.find_all("script"))

            # A refused post shows the form again in the frame, and sends nothing on.
            _, again = browser.post_form(head_path, {"TxtName": "demo", "TxtPw": SECRET})
            self.assertIsNotNone(again.by_id("TxtName"))
            self.assertFalse(sends_top_on(again))
            self.assertEqual(platform.events("login"), [])

            # An accepted one logs in at once; its late answer sends the page on.
            took, (path, answer) = timed(browser.post_form, head_path,
                                                 {"TxtName": "demo", "TxtPw": "demo123"})
            self.assertGreaterEqual(took, delay)
            self.assertEqual(path, head_path)
            self.assertTrue(sends_top_on(answer))
            self.assertIsNone(answer.by_id("TxtName"))
            self.assertEqual([e["user"] for e in platform.events("login")], ["demo"])

            # Logged in: the box on the page itself, the tracking frame still there.
            _, start = browser.get("/")
            self.assertEqual(start.by_id("LblLoginName").text(), "demo")
            self.assertIsNotNone(start.by_id("HlnkIn"))
            self.assertIsNotNone(start.by_id("BtnExit"))
            self.assertEqual(list(frames(start)), ["frmStat"])
            with open(platform.log_path, encoding="utf-8") as f:
                self.assertNotIn(SECRET, f.read())
        finally:
            code = platform.stop()
        self.assertEqual(code, 0)


class HangTest(PlatformCase):
    def test_the_hang_course_hangs_its_first_running_page_only(self):
        self.platform = platform = PlatformProcess("--users", "demo:demo123", "--course", "课程甲:0",
                                                   "--course", "课程乙:0", "--hang-course", "课程乙")
        loop = "while (true) {}"
        try:
            browser = Browser(platform.root)
            self.assertTrue(browser.login("demo", "demo123")["ok"])
            course = "/NetWorkIndex/CourseStudy.aspx?id=%d"
            pages = []
            # Each page, then the course started on it (0: none).
            for cid, start in ((2, 0), (1, 1), (1, 2), (2, 0), (2, 0)):
                pages.append(browser._open(course % cid)[1])
                if start:
                    browser.post_json("/NetWorkIndex/CourseStart.ashx", {"id": start})
            self.assertEqual([loop in page for page in pages], [False, False, False, True, False])
            self.assertIsNotNone(parse(pages[3]).by_id("divTotalTimeTip"))
            shown = [(e["course"], e["running"], e["hang"]) for e in platform.events("course_page")]
            self.assertEqual(shown, [("课程乙", False, False), ("课程甲", False, False), ("课程甲", True, False),
                                     ("课程乙", True, True), ("课程乙", True, False)])
        finally:
            code = platform.stop()
        self.assertEqual(code, 0)

    def test_the_hang_course_must_be_a_course(self):
        proc = subprocess.run([sys.executable, SERVER, "--port", "0", "--course", "课程甲:0",
                               "--hang-course", "课程乙"], capture_output=True, text=True, timeout=20)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("--hang-course", proc.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
