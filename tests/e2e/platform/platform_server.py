#!/usr/bin/env python3
"""A small local training platform for end-to-end runs and the demo.

It serves the pages Velmora walks through on the provincial platform: the
start page with the login form or the logged-in box, the plan page, the
course study area, the study task list with its course table, the course
pages with their study-time display, and course players that open in a new
window.  Study time runs faster than real time (see --minutes-per-second).

Every login, refused login, logout, course start, course page and course end is written
as one JSON line to the --log file, so tests can tell what happened.

With --answer-delay the platform is a loaded one: it carries out each request
at once (the log line is written at once) but sends the answer late.

With --login-frame the logged-out start page shows its login form in a header
frame; the form posts into that frame, and the answer shown there sends the
whole page on to the start page.  With --tracking-frame the start page holds
a small tracking frame whose address answers "204 No Content", so the frame
never gets a document of its own.

Python 3 standard library only.  Serves on 127.0.0.1 only.
"""

import argparse
import html
import io
import json
import secrets
import signal
import sys
import threading
import time
import urllib.parse
from http import cookies
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = "127.0.0.1"
SESSION_COOKIE = "ASP.NET_SessionId"
MAX_BODY = 64 * 1024
HANG_AFTER_MS = 2000

PLAN_PATH = "/NetWorkIndex/MainSelectPlan.aspx"
AREA_PATH = "/NetWorkIndex/StudyArea.aspx"
TASK_PATH = "/NetWorkIndex/StudyTaskList.aspx"
TASK_FRAME_PATH = "/NetWorkIndex/StudyTaskFrame.aspx"
NOTICE_PATH = "/NetWorkIndex/Notice.aspx"
COURSE_PATH = "/NetWorkIndex/CourseStudy.aspx"
PLAYER_PATH = "/NetWorkIndex/CoursePlayer.aspx"
RECORD_PATH = "/NetWorkIndex/StudyRecord.aspx"
LOGIN_PATH = "/Login.aspx"
LOGOUT_PATH = "/Logout.aspx"
CHECK_LOGIN_PATH = "/Login/CheckLogin.ashx"
COURSE_START_PATH = "/NetWorkIndex/CourseStart.ashx"
COURSE_END_PATH = "/NetWorkIndex/CourseEnd.ashx"
COURSE_END_FORM_PATH = "/NetWorkIndex/CourseEnd.aspx"
LOGIN_HEAD_PATH = "/LoginHead.aspx"
TRACK_PATH = "/Stat/Track.ashx"

MSG_NO_USER = "该用户不存在"
MSG_BAD_PASSWORD = "密码不正确"
MSG_CAPTCHA = "验证码错误，请重新输入"
MSG_SESSION_GONE = "登录已超时，请重新登录"
MSG_NO_COURSE = "课程不存在"

NOTICES = {
    "area": ("课程学习区说明",
             "课程学习区列出本年度研修计划中的全部课程。请从“学习任务单”进入课程，"
             "点击“开始学习”后计时开始，学习结束时请点击“结束学习”保存学时。"),
    "task": ("学习任务单说明",
             "学习任务单显示每门课程的要求学时和已学学时。已学学时达到要求学时即为完成。"),
    "history": ("历史学习任务单",
                "暂无历史学习任务单。"),
}

HELP_TEXT = """<h1>Velmora 使用帮助</h1>
<p>Velmora 是一个学习助手：它在内置浏览器中登录研修平台，按学习任务单逐门学习课程，
每门课程学到设定的分钟数后自动结束，再进入下一门课程，直到所有课程都达到设定时间。</p>
<h2>开始使用</h2>
<ol>
<li>在“用户名”中输入或选择平台的用户名，在“密码”中输入密码。</li>
<li>在“每门课程学习分钟数”中设定每门课程要学习的分钟数（5 到 300，默认 60）。</li>
<li>点击“开始”。程序会自动登录、打开学习任务单、开始课程并显示学习进度。</li>
<li>需要中途停止时点击“暂停”，再次点击“开始”即可继续。</li>
</ol>
<h2>提示</h2>
<ul>
<li>如果平台提示用户不存在或密码不正确，程序会停止并在消息栏中记录提示内容。</li>
<li>在新窗口中打开的课程会显示在第二个标签页中，课程结束时自动关闭。</li>
<li>最小化后程序隐藏到通知区域，双击图标即可恢复窗口。</li>
<li>登录信息保存在程序目录的 user.ini 中，密码经过加密保存。</li>
</ul>
"""

STYLE = """body{font-family:"WenQuanYi Micro Hei",sans-serif;font-size:14px;margin:0;background:#f4f7fb}
.head{background:#1d5a9c;color:#fff;padding:10px 16px;font-size:20px}
.nav{background:#e4edf7;padding:6px 16px;border-bottom:1px solid #c5d5e8}
.nav a{margin-right:18px;color:#1d5a9c}
.main{padding:16px}
table.grid{border-collapse:collapse;background:#fff}
table.grid td,table.grid th{border:1px solid #9fb6d1;padding:4px 10px}
table.layout{width:100%;border-collapse:collapse}
.box{background:#fff;border:1px solid #c5d5e8;padding:14px;width:320px}
#divTotalTimeTip{color:#b03a00;font-size:16px;margin:10px 0}
.player{width:480px;height:270px;background:#222;color:#ddd;display:flex;align-items:center;justify-content:center}
"""


# ---------------------------------------------------------------------------
# State


class Course:
    def __init__(self, cid, name, minutes, new_window, required):
        self.cid = cid
        self.name = name
        self.minutes = minutes
        self.new_window = new_window
        self.required = required


class Visit:
    """One study visit of a user: the course and when its start was clicked."""

    def __init__(self, course, started):
        self.course = course
        self.started = started


class Platform:
    """Users, their study records and sessions; every method is thread-safe."""

    def __init__(self, users, courses, prelogged, captcha_user, speed, log_file, hang_course=None,
                 login_check_delay=0.0, login_frame=False, tracking_frame=False):
        self.lock = threading.Lock()
        self.passwords = dict(users)
        # Each user keeps his own record of every course.
        self.records = {
            name: [Course(i + 1, c["name"], c["minutes"], c["new_window"], c["required"])
                   for i, c in enumerate(courses)]
            for name in self.passwords
        }
        self.visits = {}
        self.sessions = {}
        self.prelogged = prelogged
        self.captcha_user = captcha_user
        self.speed = speed
        self.log_file = log_file
        self.log_lock = threading.Lock()
        # The course whose page, the first time it shows a running visit,
        # hangs the browser that shows it; None once that happened.
        self.hang_course = hang_course
        # Seconds the login check takes to answer, as on a busy server.
        self.login_check_delay = login_check_delay
        # How the start page is built: the login form in a header frame of
        # its own, and a tracking frame that never gets a document.
        self.login_frame = login_frame
        self.tracking_frame = tracking_frame
        # Requests whose late answer is on its way: (cookies, method, path) -> count.
        self.on_the_way = {}

    # -- event log ----------------------------------------------------------

    def log(self, event, user, **fields):
        if self.log_file is None:
            return
        entry = {"time": time.strftime("%Y-%m-%dT%H:%M:%S"), "event": event, "user": user}
        entry.update(fields)
        line = json.dumps(entry, ensure_ascii=False)
        with self.log_lock:
            self.log_file.write(line + "\n")
            self.log_file.flush()

    # -- late answers -----------------------------------------------------------

    def answer_held(self, request):
        """Notes a request whose answer is held back; True when the same
        browser already waits for the answer to the same request."""
        with self.lock:
            waiting = self.on_the_way.get(request, 0)
            self.on_the_way[request] = waiting + 1
        return waiting > 0

    def answer_sent(self, request):
        with self.lock:
            self.on_the_way[request] -= 1
            if not self.on_the_way[request]:
                del self.on_the_way[request]

    # -- sessions -------------------------------------------------------------

    def session(self, token):
        """Returns (token, session dict); a missing or unknown token starts a new session."""
        with self.lock:
            if token in self.sessions:
                return token, self.sessions[token]
            token = secrets.token_hex(16)
            session = {"user": self.prelogged, "last_end": None}
            self.sessions[token] = session
            return token, session

    def account(self, name):
        """The registered spelling of a user name; letters A-Z match either case."""
        if name in self.passwords:
            return name
        folded = ascii_lower(name)
        for known in self.passwords:
            if ascii_lower(known) == folded:
                return known
        return None

    def check_login(self, name, password):
        """Returns (account, None) when the login is accepted, else (None, message)."""
        if self.captcha_user is not None and ascii_lower(name) == ascii_lower(self.captcha_user):
            return None, MSG_CAPTCHA
        account = self.account(name)
        if account is None:
            return None, MSG_NO_USER
        if not secrets.compare_digest(self.passwords[account].encode(), password.encode()):
            return None, MSG_BAD_PASSWORD
        return account, None

    def login(self, session, account):
        with self.lock:
            session["user"] = account
        self.log("login", account)

    def logout(self, session):
        with self.lock:
            user, session["user"] = session["user"], None
        if user is not None:
            self.log("logout", user)

    # -- courses --------------------------------------------------------------

    def courses(self, user):
        with self.lock:
            return [Course(c.cid, c.name, c.minutes, c.new_window, c.required)
                    for c in self.records[user]]

    def course(self, user, cid):
        for c in self.courses(user):
            if c.cid == cid:
                return c
        return None

    def visit_minutes(self, visit, now=None):
        elapsed = (time.monotonic() if now is None else now) - visit.started
        return int(elapsed * self.speed / 60)

    def active_visit(self, user, cid):
        """(elapsed seconds, minutes) of the user's running visit of the course, or None."""
        with self.lock:
            visit = self.visits.get(user)
            if visit is None or visit.course.cid != cid:
                return None
            now = time.monotonic()
            return now - visit.started, self.visit_minutes(visit, now)

    def start(self, user, cid):
        """Starts a visit of the course; a visit of another course is dropped unrecorded.
        Starting the course under way again changes nothing but is logged."""
        dropped = None
        with self.lock:
            course = next((c for c in self.records[user] if c.cid == cid), None)
            if course is None:
                return None
            current = self.visits.get(user)
            repeated = current is not None and current.course is course
            if not repeated:
                if current is not None:
                    dropped = (current.course.name, self.visit_minutes(current))
                self.visits[user] = Visit(course, time.monotonic())
            before = course.minutes
        if repeated:
            # The visit goes on; a start clicked again is a fault of the client.
            self.log("course_start_repeat", user, course=course.name)
            return course
        if dropped is not None:
            self.log("course_drop", user, course=dropped[0], minutes=dropped[1])
        self.log("course_start", user, course=course.name, minutes=before)
        return course

    def take_hang(self, course):
        """True once: for the first page of a running visit of the hang course."""
        with self.lock:
            if self.hang_course is None or course.name != self.hang_course:
                return False
            self.hang_course = None
        return True

    def end(self, user, cid):
        """Ends the user's visit of the course and adds its minutes to the course.

        Returns (course name, minutes of this visit), or None when that course
        is not being studied (ending it twice records nothing the second time).
        """
        with self.lock:
            visit = self.visits.get(user)
            if visit is None or visit.course.cid != cid:
                return None
            del self.visits[user]
            minutes = self.visit_minutes(visit)
            visit.course.minutes += minutes
            total = visit.course.minutes
            name = visit.course.name
        self.log("course_end", user, course=name, minutes=minutes, total=total)
        return name, minutes


def ascii_lower(text):
    return "".join(chr(ord(ch) + 32) if "A" <= ch <= "Z" else ch for ch in text)


# ---------------------------------------------------------------------------
# Pages

def esc(text):
    return html.escape(str(text), quote=True)


def script_data(value):
    """A JSON value that can stand inside a <script> element."""
    text = json.dumps(value, ensure_ascii=False)
    for ch, code in (("<", "\\u003c"), (">", "\\u003e"), ("&", "\\u0026"),
                     ("\u2028", "\\u2028"), ("\u2029", "\\u2029")):
        text = text.replace(ch, code)
    return text


def document(title, body, head_extra=""):
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
            f"<title>{esc(title)}</title><style>{STYLE}</style>{head_extra}</head>\n"
            f"<body>\n{body}\n</body></html>\n")


def site_page(title, user, content):
    """A page of a logged-in user: the head, the site navigation and the content."""
    nav = ("<div class=\"nav\">"
           "<a href=\"/\">首页</a>"
           f"<a href=\"{NOTICE_PATH}?t=area\">课程学习区说明</a>"
           f"<a href=\"{AREA_PATH}\">课程学习区</a>"
           f"<a href=\"{PLAN_PATH}\">我的研修计划</a>"
           f"<span>当前用户：{esc(user)}</span>"
           "</div>")
    return document(title, f"<div class=\"head\">中小学教师继续教育网络研修平台</div>\n"
                           f"{nav}\n<div class=\"main\">\n{content}\n</div>")


# Helpers of the pages' scripts.  The page scripts answer a click at once, as
# the platform's own pages do: requests are synchronous, inside the click.
SHARED_SCRIPT = """<script>
function postNow(path, value) {
  var xhr = new XMLHttpRequest();
  xhr.open('POST', path, false);
  xhr.setRequestHeader('Content-Type', 'application/json; charset=utf-8');
  try {
    xhr.send(JSON.stringify(value));
    return JSON.parse(xhr.responseText);
  } catch (e) {
    return {ok: false, msg: '服务器忙，请稍后再试'};
  }
}
function studyMinutes(visit, loaded) {
  var seconds = visit.elapsed + (Date.now() - loaded) / 1000;
  return Math.floor(seconds * visit.speed / 60);
}
</script>"""

LOGIN_SCRIPT = SHARED_SCRIPT + """<script>
function doLogin() {
  var name = document.getElementById('TxtName').value;
  var pw = document.getElementById('TxtPw').value;
  var answer = postNow('%s', {name: name, pw: pw});
  if (!answer.ok) {
    alert(answer.msg);
    return false;
  }
  document.getElementById('form1').submit();
  return false;
}
</script>""" % CHECK_LOGIN_PATH


def login_box(action, target=None):
    """The login form with the check that its button runs first."""
    aim = f" target=\"{target}\"" if target else ""
    return ("<div class=\"box\"><h3>用户登录</h3>\n"
            f"<form id=\"form1\" method=\"post\" action=\"{action}\"{aim} onsubmit=\"return doLogin();\">\n"
            "<p>用户名：<input type=\"text\" id=\"TxtName\" name=\"TxtName\" autocomplete=\"off\"></p>\n"
            "<p>密　码：<input type=\"password\" id=\"TxtPw\" name=\"TxtPw\" autocomplete=\"off\"></p>\n"
            "<p><input type=\"button\" id=\"BtnLogin_1\" value=\"登 录\" onclick=\"doLogin();\"></p>\n"
            "</form></div>\n" + LOGIN_SCRIPT)


def start_page(user, login_frame=False, tracking_frame=False):
    if user is None and login_frame:
        box = (f"<iframe id=\"frmLogin\" name=\"frmLogin\" src=\"{LOGIN_HEAD_PATH}\" "
               "style=\"width:360px;height:220px;border:0\"></iframe>")
    elif user is None:
        box = login_box(LOGIN_PATH)
    else:
        box = ("<div class=\"box\"><h3>欢迎您</h3>\n"
               f"<p>用户：<span id=\"LblLoginName\">{esc(user)}</span></p>\n"
               f"<p><a id=\"HlnkIn\" href=\"{PLAN_PATH}\">进入我的研修</a></p>\n"
               f"<form method=\"post\" action=\"{LOGOUT_PATH}\">"
               "<input type=\"submit\" id=\"BtnExit\" value=\"退出登录\"></form>\n"
               "</div>")
    if tracking_frame:
        box += (f"\n<iframe id=\"frmStat\" src=\"{TRACK_PATH}\" "
                "style=\"width:1px;height:1px;border:0\"></iframe>")
    return document("中小学教师继续教育网络研修平台",
                    "<div class=\"head\">中小学教师继续教育网络研修平台</div>\n"
                    f"<div class=\"main\">\n<p>欢迎访问研修平台。"
                    f"<a href=\"/help.html\">使用帮助</a></p>\n{box}\n</div>")


def login_head_page():
    """The header frame's page: the login form, posting into this same frame."""
    return document("用户登录", login_box(LOGIN_HEAD_PATH, "_self"))


def logged_in_head_page():
    """The header frame's answer to an accepted login: it sends the whole page
    on to the start page, which then shows the logged-in box."""
    return document("用户登录", "<p>登录成功，正在进入……</p>\n"
                                "<script>top.location.href = '/';</script>")


def plan_page(user):
    content = ("<h2>我的研修计划</h2>\n"
               "<p>2024 年度中小学教师全员培训（网络研修）</p>\n"
               "<p>请进入课程学习区完成学习任务单中的课程。</p>")
    return site_page("我的研修计划", user, content)


def area_page(user):
    content = ("<h2>课程学习区</h2>\n<ul>\n"
               f"<li><a href=\"{NOTICE_PATH}?t=task\">学习任务单说明</a></li>\n"
               f"<li><a href=\"{TASK_PATH}\">学习任务单</a></li>\n"
               f"<li><a href=\"{NOTICE_PATH}?t=history\">历史学习任务单</a></li>\n"
               "</ul>")
    return site_page("课程学习区", user, content)


def notice_page(user, key):
    title, text = NOTICES.get(key, NOTICES["area"])
    return site_page(title, user, f"<h2>{esc(title)}</h2>\n<p>{esc(text)}</p>")


def task_page(user):
    # Two layout tables on the page itself (one nested in the other); the
    # course table is the third table of the frame.
    content = ("<table class=\"layout\"><tr><td>\n"
               "<table class=\"layout\"><tr><td><b>学习任务单</b></td>"
               f"<td>学员：{esc(user)}</td></tr></table>\n"
               "</td></tr></table>\n"
               f"<iframe id=\"frmTask\" src=\"{TASK_FRAME_PATH}\" "
               "style=\"width:100%;height:420px;border:0\"></iframe>")
    return site_page("学习任务单", user, content)


def task_frame(user, courses):
    done = sum(1 for c in courses if c.minutes >= c.required)
    rows = []
    for c in courses:
        state = "已完成" if c.minutes >= c.required else "未完成"
        rows.append(f"<tr><td><a href=\"{COURSE_PATH}?id={c.cid}\" target=\"_top\">{esc(c.name)}</a></td>"
                    f"<td>{c.required}分钟</td><td>{c.minutes}分钟</td><td>{state}</td></tr>")
    body = ("<table class=\"grid\"><tr><td>研修计划</td><td>2024 年度中小学教师全员培训</td></tr>"
            f"<tr><td>学员</td><td>{esc(user)}</td></tr></table>\n"
            f"<table class=\"grid\"><tr><td>课程总数：{len(courses)}</td>"
            f"<td>已完成：{done}</td></tr></table>\n"
            "<table class=\"grid\" id=\"gvCourse\">\n"
            "<tr><th>课程名称</th><th>要求学时</th><th>已学学时</th><th>学习状态</th></tr>\n"
            + "\n".join(rows) + "\n</table>")
    return document("学习任务单", body)


COURSE_TIMER_SCRIPT = SHARED_SCRIPT + """<script>
(function () {
  var visit = %s;
  var loaded = Date.now();
  function tick() {
    var minutes = studyMinutes(visit, loaded);
    document.getElementById('divTotalTimeTip').textContent = '本次已学总时间：' + minutes + '分钟';
  }
  setInterval(tick, 1000);
})();
</script>"""

COURSE_START_SCRIPT = SHARED_SCRIPT + """<script>
function startCourse() {
  var answer = postNow('%s', {id: %d});
  if (!answer.ok) {
    alert(answer.msg);
    return;
  }
  if (answer.player) {
    window.open(answer.player, '_blank');
  }
  location.replace(location.href);
}
</script>"""


# Hangs the page's renderer for good a moment after it shows: an endless
# loop in the page's own script, as a stuck player would.
HANG_SCRIPT = """<script>
setTimeout(function () { while (true) {} }, %d);
</script>"""


def course_page(user, course, visit, speed, hang_after_ms=None):
    parts = [f"<h2>{esc(course.name)}</h2>",
             f"<p>要求学时：{course.required}分钟　已学学时：{course.minutes}分钟</p>"]
    if course.new_window:
        parts.append("<p>本课程在新窗口中播放。</p>")
    if visit is None:
        parts.append("<p><input type=\"button\" id=\"btnStart\" value=\"开始学习\" "
                     "onclick=\"startCourse();\"></p>")
        parts.append(COURSE_START_SCRIPT % (COURSE_START_PATH, course.cid))
    else:
        elapsed, minutes = visit
        parts.append(f"<div id=\"divTotalTimeTip\">本次已学总时间：{minutes}分钟</div>")
        parts.append(f"<form method=\"post\" action=\"{COURSE_END_FORM_PATH}\">"
                     f"<input type=\"hidden\" name=\"id\" value=\"{course.cid}\">"
                     "<input type=\"submit\" id=\"btnEnd\" value=\"结束学习\"></form>")
        parts.append(COURSE_TIMER_SCRIPT % script_data({"elapsed": elapsed, "speed": speed}))
        if hang_after_ms is not None:
            parts.append(HANG_SCRIPT % hang_after_ms)
    return site_page(course.name, user, "\n".join(parts))


PLAYER_SCRIPT = SHARED_SCRIPT + """<script>
(function () {
  var visit = %s;
  var loaded = Date.now();
  function endCourse() {
    postNow('%s', {id: visit.id});
    window.close();
  }
  function tick() {
    var minutes = studyMinutes(visit, loaded);
    document.getElementById('spanPlayTime').textContent = minutes;
    var button = document.getElementById('btnEnd');
    if (minutes >= visit.need && !button) {
      button = document.createElement('input');
      button.type = 'button';
      button.id = 'btnEnd';
      button.value = '结束学习';
      document.getElementById('divEnd').appendChild(button);
    }
    if (button) {
      button.onclick = endCourse;
    }
  }
  tick();
  setInterval(tick, 1000);
})();
</script>"""


def player_page(course, visit, speed):
    if visit is None:
        body = (f"<h2>{esc(course.name)}</h2>\n"
                "<p>本课程尚未开始学习，请在课程页面点击“开始学习”。</p>")
        return document(course.name, body)
    elapsed, minutes = visit
    need = max(0, course.required - course.minutes)
    end = "<input type=\"button\" id=\"btnEnd\" value=\"结束学习\">" if minutes >= need else ""
    body = (f"<div class=\"head\">{esc(course.name)}</div>\n<div class=\"main\">\n"
            "<div class=\"player\">课程视频播放中……</div>\n"
            f"<p>本次学习：<span id=\"spanPlayTime\">{minutes}</span>分钟，"
            f"本课程还需学习 {need} 分钟。</p>\n"
            f"<div id=\"divEnd\">{end}</div>\n</div>\n"
            + PLAYER_SCRIPT % (script_data({"id": course.cid, "elapsed": elapsed,
                                            "speed": speed, "need": need}),
                               COURSE_END_PATH))
    return document(course.name, body)


def record_page(user, last_end):
    if last_end is None:
        text = "<p>当前没有正在学习的课程。</p>"
    else:
        name, minutes = last_end
        text = f"<p>课程《{esc(name)}》本次学习 {minutes} 分钟，已计入学时。</p>"
    return site_page("学习记录", user, "<h2>学习记录</h2>\n" + text)


def help_page():
    return document("Velmora 使用帮助", f"<div class=\"main\">\n{HELP_TEXT}</div>")


def not_found_page():
    return document("页面不存在", "<div class=\"main\"><p>您访问的页面不存在。</p>"
                                  "<p><a href=\"/\">返回首页</a></p></div>")


# ---------------------------------------------------------------------------
# HTTP


class Handler(BaseHTTPRequestHandler):
    server_version = "TrainingPlatform/1.0"
    platform = None  # set by make_server
    answer_delay = 0.0  # seconds each answer is held back; set by make_server

    def log_message(self, format, *args):
        pass

    # -- plumbing -------------------------------------------------------------

    def begin(self):
        jar = cookies.SimpleCookie()
        try:
            jar.load(self.headers.get("Cookie", ""))
        except cookies.CookieError:
            pass
        token = jar[SESSION_COOKIE].value if SESSION_COOKIE in jar else None
        self.token, self.session = self.platform.session(token)
        self.new_cookie = self.token != token
        url = urllib.parse.urlsplit(self.path)
        self.route = url.path
        self.query = urllib.parse.parse_qs(url.query)

    def send(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        if self.new_cookie:
            self.send_header("Set-Cookie", f"{SESSION_COOKIE}={self.token}; Path=/; HttpOnly; SameSite=Lax")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def redirect(self, location):
        self.send(303, "", headers=[("Location", location)])

    def send_json(self, value):
        self.send(200, json.dumps(value, ensure_ascii=False), "application/json; charset=utf-8")

    def read_body(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = 0
        if length < 0 or length > MAX_BODY:
            return None
        return self.rfile.read(length).decode("utf-8", errors="replace")

    def read_json(self):
        body = self.read_body()
        try:
            value = json.loads(body) if body else {}
        except ValueError:
            value = {}
        return value if isinstance(value, dict) else {}

    def read_form(self):
        body = self.read_body() or ""
        form = urllib.parse.parse_qs(body, keep_blank_values=True)
        return {key: values[0] for key, values in form.items()}

    def course_id(self, value):
        try:
            return int(value)
        except (TypeError, ValueError):
            return None

    def answer_late(self, serve):
        """Carries out the request at once and sends its answer (redirects
        included) answer_delay seconds after the request came in. Each
        connection has a thread of its own, so other requests go on meanwhile.
        A request that the same browser sends again while the answer to the
        first is on its way is logged as "asked_again" (the icon aside)."""
        if self.answer_delay <= 0:
            return serve()
        due = time.monotonic() + self.answer_delay
        request = (self.headers.get("Cookie", ""), self.command, self.path)
        if self.platform.answer_held(request) and urllib.parse.urlsplit(self.path).path != "/favicon.ico":
            self.platform.log("asked_again", None, method=self.command, path=self.path)
        try:
            wire, self.wfile = self.wfile, io.BytesIO()
            try:
                serve()
            finally:
                answer, self.wfile = self.wfile.getvalue(), wire
            time.sleep(max(0.0, due - time.monotonic()))
            try:
                wire.write(answer)
            except ConnectionError:
                # The browser gave up waiting (it went on to another page).
                self.close_connection = True
        finally:
            self.platform.answer_sent(request)

    # -- requests -------------------------------------------------------------

    def do_GET(self):
        self.answer_late(self.serve_get)

    do_HEAD = do_GET

    def do_POST(self):
        self.answer_late(self.serve_post)

    def serve_get(self):
        if urllib.parse.urlsplit(self.path).path == "/favicon.ico":
            self.send_response(204)
            self.end_headers()
            return
        self.begin()
        user = self.session["user"]
        route = self.route
        if route in ("/", "/Default.aspx", "/index.aspx"):
            self.platform.log("start_page", user)
            return self.send(200, start_page(user, self.platform.login_frame, self.platform.tracking_frame))
        if route == LOGIN_HEAD_PATH:
            return self.send(200, login_head_page())
        if route == TRACK_PATH:
            # As a tracker answers: no document, nothing to show in the frame.
            self.send_response(204)
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            return
        if route == "/help.html":
            return self.send(200, help_page())
        if route == TASK_FRAME_PATH:
            if user is None:
                return self.send(200, document("学习任务单", "<p>登录已超时，请重新登录。</p>"))
            return self.send(200, task_frame(user, self.platform.courses(user)))
        pages = {PLAN_PATH, AREA_PATH, TASK_PATH, NOTICE_PATH, COURSE_PATH, PLAYER_PATH, RECORD_PATH}
        if route not in pages:
            return self.send(404, not_found_page())
        if user is None:
            return self.redirect("/")
        if route == PLAN_PATH:
            return self.send(200, plan_page(user))
        if route == AREA_PATH:
            return self.send(200, area_page(user))
        if route == TASK_PATH:
            return self.send(200, task_page(user))
        if route == NOTICE_PATH:
            return self.send(200, notice_page(user, self.query.get("t", [""])[0]))
        if route == RECORD_PATH:
            return self.send(200, record_page(user, self.session["last_end"]))
        course = self.platform.course(user, self.course_id(self.query.get("id", [""])[0]))
        if course is None:
            return self.send(404, site_page(MSG_NO_COURSE, user, f"<p>{MSG_NO_COURSE}。</p>"))
        visit = self.platform.active_visit(user, course.cid)
        if route == COURSE_PATH:
            hang = visit is not None and self.platform.take_hang(course)
            self.platform.log("course_page", user, course=course.name, running=visit is not None, hang=hang)
            return self.send(200, course_page(user, course, visit, self.platform.speed,
                                              HANG_AFTER_MS if hang else None))
        return self.send(200, player_page(course, visit, self.platform.speed))

    def serve_post(self):
        self.begin()
        user = self.session["user"]
        route = self.route
        if route == CHECK_LOGIN_PATH:
            data = self.read_json()
            name = str(data.get("name", ""))
            self.platform.log("login_check", name)
            time.sleep(self.platform.login_check_delay)
            account, message = self.platform.check_login(name, str(data.get("pw", "")))
            if account is None:
                self.platform.log("login_refused", name, message=message)
                return self.send_json({"ok": False, "msg": message})
            return self.send_json({"ok": True})
        if route == LOGIN_PATH:
            form = self.read_form()
            account, _ = self.platform.check_login(form.get("TxtName", ""), form.get("TxtPw", ""))
            if account is not None:
                self.platform.login(self.session, account)
            return self.redirect("/")
        if route == LOGIN_HEAD_PATH:
            # Posted into the header frame: the answer is shown there.
            form = self.read_form()
            account, _ = self.platform.check_login(form.get("TxtName", ""), form.get("TxtPw", ""))
            if account is None:
                return self.send(200, login_head_page())
            self.platform.login(self.session, account)
            return self.send(200, logged_in_head_page())
        if route == LOGOUT_PATH:
            self.platform.logout(self.session)
            return self.redirect("/")
        if route == COURSE_START_PATH:
            if user is None:
                return self.send_json({"ok": False, "msg": MSG_SESSION_GONE})
            course = self.platform.start(user, self.course_id(self.read_json().get("id")))
            if course is None:
                return self.send_json({"ok": False, "msg": MSG_NO_COURSE})
            player = f"{PLAYER_PATH}?id={course.cid}" if course.new_window else None
            return self.send_json({"ok": True, "player": player})
        if route == COURSE_END_PATH:
            if user is None:
                return self.send_json({"ok": False, "msg": MSG_SESSION_GONE})
            ended = self.platform.end(user, self.course_id(self.read_json().get("id")))
            return self.send_json({"ok": ended is not None})
        if route == COURSE_END_FORM_PATH:
            if user is None:
                return self.redirect("/")
            ended = self.platform.end(user, self.course_id(self.read_form().get("id")))
            self.session["last_end"] = ended
            return self.redirect(RECORD_PATH)
        return self.send(404, not_found_page())


# ---------------------------------------------------------------------------
# Start-up


def parse_user(text):
    name, sep, password = text.partition(":")
    if not sep or not name:
        raise argparse.ArgumentTypeError(f"expected NAME:PASSWORD, got a value without a name or ':'")
    return name, password


def course_entry(name, minutes, new_window=False, required=60):
    if not isinstance(name, str) or not name:
        raise ValueError("a course needs a name")
    if isinstance(minutes, bool) or not isinstance(minutes, int) or minutes < 0:
        raise ValueError(f"course {name!r}: minutes must be a whole number >= 0")
    if isinstance(required, bool) or not isinstance(required, int) or required < 0:
        raise ValueError(f"course {name!r}: required must be a whole number >= 0")
    return {"name": name, "minutes": minutes, "new_window": bool(new_window), "required": required}


def parse_course(text):
    """NAME:MINUTES or NAME:MINUTES:new-window (the name may itself hold ':')."""
    parts = text.rsplit(":", 2)
    new_window = False
    if len(parts) == 3 and parts[2] == "new-window":
        new_window = True
        parts = parts[:2]
    else:
        parts = text.rsplit(":", 1)
    if len(parts) != 2:
        raise argparse.ArgumentTypeError("expected NAME:MINUTES[:new-window]")
    try:
        return course_entry(parts[0], int(parts[1]), new_window)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error))


def load_courses(path):
    with open(path, encoding="utf-8") as f:
        items = json.load(f)
    if not isinstance(items, list):
        raise ValueError("the courses file must hold a JSON list")
    courses = []
    for item in items:
        if not isinstance(item, dict):
            raise ValueError("each course must be a JSON object")
        courses.append(course_entry(item.get("name"), item.get("minutes", 0),
                                    item.get("new_window", False), item.get("required", 60)))
    return courses


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Local training platform for Velmora's end-to-end runs.")
    parser.add_argument("--port", type=int, default=8080, help="port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--users", nargs="+", action="extend", type=parse_user, default=[],
                        metavar="NAME:PASSWORD", help="accounts of the platform")
    parser.add_argument("--courses", metavar="FILE",
                        help="JSON list of courses: {\"name\", \"minutes\" studied, "
                             "\"new_window\" (player in a new window), \"required\" (default 60)}")
    parser.add_argument("--course", action="append", type=parse_course, default=[],
                        metavar="NAME:MINUTES[:new-window]", help="one course (repeatable)")
    parser.add_argument("--prelogged", metavar="USER",
                        help="every new browser session starts logged in as this user")
    parser.add_argument("--minutes-per-second", type=float, default=60.0, dest="speed",
                        help="speed of study time: seconds of study that pass per real second "
                             "(default 60: one minute of study per second)")
    parser.add_argument("--captcha-user", metavar="NAME",
                        help="a login attempt for this user is refused with the verification-code message")
    parser.add_argument("--log", metavar="FILE", help="JSON-lines log of logins, logouts, course starts and ends")
    parser.add_argument("--hang-course", metavar="NAME",
                        help="the first page of a running visit of this course hangs the browser's "
                             "renderer with an endless script loop, %d ms after it shows" % HANG_AFTER_MS)
    parser.add_argument("--login-check-delay", metavar="SECONDS", type=float, default=0.0,
                        help="the login check answers only after this many seconds, as a busy server would")
    parser.add_argument("--login-frame", action="store_true",
                        help="the logged-out start page shows its login form in a header frame; the form "
                             "posts into that frame, whose answer sends the whole page on")
    parser.add_argument("--tracking-frame", action="store_true",
                        help="the start page holds a small tracking frame whose address answers "
                             "204 No Content")
    parser.add_argument("--answer-delay", metavar="SECONDS", type=float, default=0.0,
                        help="every request (GET and POST, pages, frames, redirects and the pages' own "
                             "posts) is carried out at once but answered only this many seconds after "
                             "it came in, as a loaded server would")
    args = parser.parse_args(argv)
    for name in ("login_check_delay", "answer_delay"):
        if getattr(args, name) < 0:
            parser.error(f"--{name.replace('_', '-')} must not be below 0")
    if args.speed <= 0:
        parser.error("--minutes-per-second must be above 0")
    if not 0 <= args.port <= 65535:
        parser.error("--port must be from 0 to 65535")
    courses = []
    if args.courses:
        try:
            courses = load_courses(args.courses)
        except (OSError, ValueError) as error:
            parser.error(f"--courses {args.courses}: {error}")
    args.course_list = courses + args.course
    names = [name for name, _ in args.users]
    if len(set(names)) != len(names):
        parser.error("--users names a user twice")
    if args.prelogged is not None and args.prelogged not in names:
        parser.error("--prelogged must name one of --users")
    if args.hang_course is not None and args.hang_course not in [c["name"] for c in args.course_list]:
        parser.error("--hang-course must name one of the courses")
    return args


def make_server(platform, port, answer_delay=0.0):
    handler = type("PlatformHandler", (Handler,), {"platform": platform, "answer_delay": answer_delay})
    server = ThreadingHTTPServer((HOST, port), handler)
    server.daemon_threads = True
    return server


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    log_file = open(args.log, "a", encoding="utf-8") if args.log else None
    platform = Platform(args.users, args.course_list, args.prelogged, args.captcha_user,
                        args.speed, log_file, args.hang_course, args.login_check_delay,
                        args.login_frame, args.tracking_frame)
    try:
        server = make_server(platform, args.port, args.answer_delay)
    except OSError as error:
        print(f"cannot listen on {HOST}:{args.port}: {error.strerror or error}", file=sys.stderr)
        return 1

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())
    serving = threading.Thread(target=server.serve_forever, name="http", daemon=True)
    serving.start()
    print(f"listening on http://{HOST}:{server.server_address[1]}/", flush=True)
    while not stop.wait(0.5):
        pass
    server.shutdown()
    server.server_close()
    if log_file is not None:
        log_file.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
