// The browser wrapper on real pages in the browser engine: message boxes
// captured inside the call that raised them, new windows on the second tab,
// a popup that closes itself, and pages that keep running at full pace
// whatever of them the user sees.

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <iostream>
#include <map>

#include "ChromeTestSupport.h"
#include "LiveWebPage.h"
#include "LiveSupport.h"
#include "TWebBrowser.h"
#include "uGetHtmlElement.h"

namespace {

class ChromeLiveTest : public ChromeTest {
protected:
    void SetUp() override
    {
        ChromeTest::SetUp();
        server.Put("/login.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>登录</title></head><body>
<button id="BtnLogin" onclick="alert('密码不正确'); document.getElementById('log').textContent += 'after alert;'">登录</button>
<button id="BtnAsk" onclick="log('c=' + confirm('验证码错误')); log('p=' + prompt('请输入验证码', 'x'))">ask</button>
<div id="log"></div>
<script>function log(t) { document.getElementById('log').textContent += t + ';'; }</script>
</body></html>)html");
        server.Put("/opener.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>学习中心</title></head><body>
<button id="Open1" onclick="window.open('/course1.html')">open</button>
<a id="Open2" href="/course2.html" target="_blank">course 2</a>
</body></html>)html");
        server.Put("/course1.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>课程一</title></head><body>
<input id="btnEnd" type="button" value="end"></body></html>)html");
        server.Put("/course2.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>课程二</title></head><body>
<button id="BtnClose" onclick="alert('验证码已过期'); window.close()">close</button></body></html>)html");
    }

    void TearDown() override
    {
        ClearElemList();
        ChromeTest::TearDown();
        PopupBrowser = nullptr;
    }

    // The window with the program's own browsers, shown.
    TMainFrm& OpenLive()
    {
        frm_.reset();
        TMainFrmOptions options;
        options.SettingsFolder = folder_.path();
        options.PasswordKeyFile = KeyFile().toStdString();
        frm_ = std::make_unique<TMainFrm>([](QWidget* parent) { return new TWebBrowser(parent); }, options);
        const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
        frm_->Now = [now] { return now; };
        frm_->resize(800, 600);
        frm_->show();
        return *frm_;
    }

    // The browser's document once it is complete and holds the element.
    std::shared_ptr<IHTMLDocument2> Showing(TBrowserControl* browser, const std::string& id)
    {
        std::shared_ptr<IHTMLDocument2> doc;
        EXPECT_TRUE(WaitUntil([&] {
            try {
                doc = Supports<IHTMLDocument2>(browser->Document());
                return doc && IsDocComplete(doc) && ById(doc, id);
            } catch (const DomError&) {
                return false;
            }
        })) << id;
        return doc;
    }

    // The main browser's document of the page at `path`, with the element.
    std::shared_ptr<IHTMLDocument2> Load(const QString& path, const std::string& id)
    {
        frm_->WB1->Navigate(server.Url(path).toString());
        return Showing(frm_->WB1, id);
    }

    static std::shared_ptr<IHTMLElement> ById(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& id)
    {
        std::shared_ptr<IHTMLElement> elem;
        FindElementById(doc, id, elem);
        return elem;
    }

    FixtureServer server;
};

TEST_F(ChromeLiveTest, AnAlertInsideAStepsClickStopsTheRunBeforeTheClickReturns)
{
    TMainFrm& frm = OpenLive();
    StartRun();
    auto doc = Load("/login.html", "BtnLogin");
    ASSERT_TRUE(doc);

    bool inClick = false;
    struct {
        bool inClick = false;
        bool running = true;
        QStringList timers;
        int lines = 0;
    } atBox;
    SetMessageBoxRecorder([&](const QString& text) {
        Messages << text;
        atBox = {inClick, frm.RunActive(), EnabledTimers(), int(MemoLines().size())};
    });

    // A step as the run makes one: its timer off, one click, the hand-over.
    frm.TmrLogin->SetEnabled(true);
    frm.TmrLogin->SetEnabled(false);
    inClick = true;
    ById(doc, "BtnLogin")->click();
    inClick = false;
    frm.WaitThen(3, 7);

    EXPECT_EQ(Messages, QStringList{Q("密码不正确 挂机终止！")});
    EXPECT_TRUE(atBox.inClick) << "the box came before the click returned";
    EXPECT_FALSE(atBox.running) << "Pause came before the box";
    EXPECT_TRUE(atBox.timers.isEmpty());
    EXPECT_EQ(atBox.lines, 1) << "logged before the box";
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + Q(" 密码不正确")});
    EXPECT_FALSE(frm.PanMsg->isVisible()) << "the run was going on";
    EXPECT_TRUE(EnabledTimers().isEmpty()) << "the stop is final: no hand-over";
    EXPECT_TRUE(BarUnlocked());
    // The page's script went on after its alert.
    EXPECT_EQ(ById(doc, "log")->innerText(), u"after alert;");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(ChromeLiveTest, AQuestionIsAnsweredOkAndAPromptCancelledBothLogged)
{
    TMainFrm& frm = OpenLive();
    auto doc = Load("/login.html", "BtnAsk");
    ASSERT_TRUE(doc);
    ById(doc, "BtnAsk")->click();
    EXPECT_EQ(ById(doc, "log")->innerText(), u"c=true;p=null;");
    EXPECT_EQ(MemoLines(), (QStringList{Stamp() + Q(" 验证码错误"), Stamp() + Q(" 请输入验证码")}));
    EXPECT_EQ(CodeMsgCount, 2);
    EXPECT_TRUE(frm.PanMsg->isVisible());
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(ChromeLiveTest, ANewWindowOpensOnTheSecondTabAndTheNextReplacesIt)
{
    TMainFrm& frm = OpenLive();
    auto doc = Load("/opener.html", "Open1");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(WaitUntil([&] { return frm.Pages->tabText(0) == Q("学习中心   "); }));

    // A script's window.open.
    ById(doc, "Open1")->click();
    ASSERT_TRUE(WaitUntil([&] { return PopupBrowser && frm.Pages->tabText(1) == Q("课程一      "); }));
    QPointer<TBrowserControl> first = PopupBrowser;
    EXPECT_EQ(first->parentWidget(), frm.Page2);
    EXPECT_TRUE(frm.Pages->isTabVisible(1));
    EXPECT_EQ(frm.Pages->currentWidget(), frm.Page2);
    auto* web = qobject_cast<TWebBrowser*>(first.data());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->Page()->profile(), static_cast<TWebBrowser*>(frm.WB1)->Page()->profile());
    // The popup's document is there for the study watch.
    EXPECT_TRUE(Showing(first, "btnEnd"));

    // A link with a target, while the user looks at the first tab.
    frm.Pages->setCurrentIndex(0);
    ById(doc, "Open2")->click();
    ASSERT_TRUE(WaitUntil([&] { return PopupBrowser != first && frm.Pages->tabText(1) == Q("课程二      "); }));
    EXPECT_TRUE(WaitUntil([&] { return first.isNull(); })) << "the replaced popup is freed";
    EXPECT_EQ(PopupBrowser->parentWidget(), frm.Page2);
    EXPECT_EQ(frm.Pages->currentWidget(), frm.Page2);
    EXPECT_TRUE(Showing(PopupBrowser, "BtnClose"));
    EXPECT_EQ(frm.Pages->tabText(0), Q("学习中心   "));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(ChromeLiveTest, APopupThatClosesItsOwnWindowClosesOnlyThePopup)
{
    TMainFrm& frm = OpenLive();
    auto doc = Load("/opener.html", "Open2");
    ASSERT_TRUE(doc);
    ById(doc, "Open2")->click();
    ASSERT_TRUE(WaitUntil([&] { return PopupBrowser != nullptr; }));
    QPointer<TBrowserControl> popup = PopupBrowser;
    auto popupDoc = Showing(popup, "BtnClose");
    ASSERT_TRUE(popupDoc);

    // Its message is captured as the main browser's are, then it closes.
    ById(popupDoc, "BtnClose")->click();
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + Q(" 验证码已过期")});
    EXPECT_EQ(CodeMsgCount, 1);
    ASSERT_TRUE(WaitUntil([&] { return PopupBrowser == nullptr; }));
    EXPECT_FALSE(frm.Pages->isTabVisible(1));
    EXPECT_EQ(frm.Pages->currentWidget(), frm.Page1);
    EXPECT_TRUE(WaitUntil([&] { return popup.isNull(); }));
    EXPECT_TRUE(frm.isVisible()) << "the window stays";
    EXPECT_TRUE(ById(Showing(frm.WB1, "Open1"), "Open2")) << "and so does its browser";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A page that counts the ticks of a 100 ms interval and those of a chain of
// 100 ms timeouts, and notes every change of its visibility and lifecycle;
// a frame from another origin in it counts its own interval's ticks, as a
// course's player in a frame would.
QByteArray TickerPage(const QUrl& frame)
{
    return QStringLiteral(R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>ticker</title></head><body>
<div id="Ticker"></div>
<iframe src="%1"></iframe>
<script>
var ticks = 0, chained = 0, frameTicks = 0, changes = [];
setInterval(function () { ticks++; }, 100);
(function chain() { chained++; setTimeout(chain, 100); })();
addEventListener('message', function (e) {
    frameTicks = e.data.ticks;
    if (e.data.hidden && changes.indexOf('frame hidden') < 0)
        changes.push('frame hidden');
});
document.addEventListener('visibilitychange', function () { changes.push(document.visibilityState); });
document.addEventListener('freeze', function () { changes.push('freeze'); });
document.addEventListener('resume', function () { changes.push('resume'); });
</script></body></html>)html")
        .arg(frame.toString())
        .toUtf8();
}

const char* const TickerFrame = R"html(<!DOCTYPE html><html><body><script>
var ticks = 0;
setInterval(function () { ticks++; parent.postMessage({ticks: ticks, hidden: document.hidden}, '*'); }, 100);
</script></body></html>)html";

// What a ticker page reports of itself.
struct TickerState {
    int ticks = -1;
    int chained = -1;
    int frameTicks = -1;
    QString state;
    bool hidden = true;
    QStringList changes;
};

TickerState ReadTicker(TBrowserControl* browser)
{
    auto* web = qobject_cast<TWebBrowser*>(browser);
    if (!web)
        return {};
    const QVariantMap map =
        RunPageScript(*web->Page(),
                      "({ticks: ticks, chained: chained, frameTicks: frameTicks, state: document.visibilityState, "
                      "hidden: document.hidden, changes: changes})")
            .toMap();
    if (map.isEmpty())
        return {};
    return {map["ticks"].toInt(),   map["chained"].toInt(), map["frameTicks"].toInt(),
            map["state"].toString(), map["hidden"].toBool(),  map["changes"].toStringList()};
}

// Watches ticker pages for a while: the ticks per second each one made and
// how it saw itself, for each page by name.
struct TickerWatch {
    struct Result {
        double perSecond = 0;
        double chainedPerSecond = 0;
        double framePerSecond = 0;
        TickerState end;
    };
    std::map<std::string, Result> results;

    void Watch(const std::vector<std::pair<std::string, TBrowserControl*>>& pages, int ms)
    {
        std::vector<std::pair<TickerState, QElapsedTimer>> starts;
        for (const auto& [name, browser] : pages) {
            starts.emplace_back(ReadTicker(browser), QElapsedTimer());
            starts.back().second.start();
        }
        WaitUntil([] { return false; }, ms);
        for (size_t i = 0; i < pages.size(); ++i) {
            const TickerState end = ReadTicker(pages[i].second);
            const double seconds = starts[i].second.elapsed() / 1000.0;
            const TickerState& start = starts[i].first;
            results[pages[i].first] = {(end.ticks - start.ticks) / seconds, (end.chained - start.chained) / seconds,
                                       (end.frameTicks - start.frameTicks) / seconds, end};
        }
    }
};

TEST_F(ChromeLiveTest, PagesStayVisibleAndTickAtFullPaceWhateverTheUserSees)
{
    server.Put("/ticker.html", TickerPage(server.Url("/frame.html", 2)));
    server.Put("/frame.html", TickerFrame);
    TMainFrm& frm = OpenLive();
    ASSERT_TRUE(Load("/ticker.html", "Ticker"));
    // The page opens its window itself, as a course page does.
    const auto openPopup = [&] {
        return RunPageScript(*static_cast<TWebBrowser*>(frm.WB1)->Page(), "window.open('/ticker.html'), true").toBool();
    };
    ASSERT_TRUE(openPopup());
    ASSERT_TRUE(WaitUntil([&] { return PopupBrowser && ReadTicker(PopupBrowser).frameTicks > 0; }));
    ASSERT_EQ(frm.Pages->currentWidget(), frm.Page2);

    // Over 5 s each page must see itself visible throughout and tick at no
    // less than 80 % of full pace: a page the engine takes for hidden ticks
    // once a second.
    const auto check = [&](const char* what) {
        TickerWatch watch;
        watch.Watch({{"main", frm.WB1}, {"popup", PopupBrowser}}, 5000);
        for (const auto& [name, result] : watch.results) {
            std::cout << "[ figures  ] " << what << ", " << name << ": " << result.perSecond << " ticks/s, "
                      << result.chainedPerSecond << " chained/s, " << result.framePerSecond << " in the frame/s, "
                      << result.end.state.toStdString() << ", changes [" << result.end.changes.join(' ').toStdString()
                      << "]" << std::endl;
            EXPECT_GE(result.perSecond, 8.0) << what << ", " << name;
            EXPECT_GE(result.chainedPerSecond, 8.0) << what << ", " << name;
            EXPECT_GE(result.framePerSecond, 8.0) << what << ", " << name;
            EXPECT_EQ(result.end.state, "visible") << what << ", " << name;
            EXPECT_FALSE(result.end.hidden) << what << ", " << name;
            EXPECT_TRUE(result.end.changes.isEmpty()) << what << ", " << name;
        }
        for (TBrowserControl* browser : {frm.WB1, PopupBrowser})
            EXPECT_EQ(qobject_cast<TWebBrowser*>(browser)->Page()->lifecycleState(),
                      QWebEnginePage::LifecycleState::Active)
                << what;
    };

    // (a) The window shown, the popup's tab the shown one.
    check("popup tab shown");
    // (b) The first tab shown.
    frm.Pages->setCurrentIndex(0);
    ASSERT_FALSE(PopupBrowser->isVisible()) << "the other tab stays hidden";
    check("main tab shown");
    // Minimised where there is no notification area.
    frm.Pages->setCurrentIndex(1);
    frm.TrayAvailable = [] { return false; };
    frm.setWindowState(Qt::WindowMinimized);
    ASSERT_FALSE(frm.TrayIcon);
    check("minimised");
    frm.setWindowState(Qt::WindowNoState);
    // (c) Minimised into the notification area.
    frm.TrayAvailable = [] { return true; };
    frm.setWindowState(Qt::WindowMinimized);
    ASSERT_FALSE(frm.isVisible());
    ASSERT_TRUE(frm.TrayIcon && frm.TrayIcon->isVisible());
    check("in the tray");
    // A window that a page opens while the program is in the tray.
    QPointer<TBrowserControl> first = PopupBrowser;
    ASSERT_TRUE(openPopup());
    ASSERT_TRUE(WaitUntil([&] { return first.isNull() && PopupBrowser && ReadTicker(PopupBrowser).frameTicks > 0; }));
    check("new popup while in the tray");
    // And back.
    frm.TrayIconMsg(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(frm.isVisible());
    check("back from the tray");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The program's browsers that stand as windows of their own.
QList<TWebBrowser*> OwnWindows()
{
    QList<TWebBrowser*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* web = qobject_cast<TWebBrowser*>(widget); web && web->isVisible())
            windows << web;
    return windows;
}

TEST_F(ChromeLiveTest, APopupsNewWindowOpensInAWindowOfItsOwn)
{
    server.Put("/course3.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>课程三</title></head><body>
<button id="OpenOwn" onclick="window.open('/own.html')">open</button>
<script>document.cookie = 'seen=1; path=/';</script></body></html>)html");
    server.Put("/own.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>课程资料</title></head><body>
<div id="cookie"></div>
<button id="Alert" onclick="alert('验证码已发送')">alert</button>
<button id="More" onclick="window.open('/own.html')">more</button>
<button id="Close" onclick="window.close()">close</button>
<script>document.getElementById('cookie').textContent = document.cookie;</script></body></html>)html");
    TMainFrm& frm = OpenLive();
    ASSERT_TRUE(Load("/opener.html", "Open1"));
    RunPageScript(*static_cast<TWebBrowser*>(frm.WB1)->Page(), "window.open('/course3.html'), true");
    ASSERT_TRUE(WaitUntil([&] { return PopupBrowser != nullptr; }));
    QPointer<TBrowserControl> popup = PopupBrowser;
    auto popupDoc = Showing(popup, "OpenOwn");
    ASSERT_TRUE(popupDoc);
    ASSERT_TRUE(WaitUntil([&] { return frm.Pages->tabText(1) == Q("课程三      "); }));
    const QString captions[] = {frm.Pages->tabText(0), frm.Pages->tabText(1)};

    // A page of the popup opens a window: a plain window of the program's
    // own, with the popup's profile and cookies; the tabs stay as they were.
    ById(popupDoc, "OpenOwn")->click();
    ASSERT_TRUE(WaitUntil([&] { return OwnWindows().size() == 1; }));
    QPointer<TWebBrowser> own = OwnWindows().front();
    EXPECT_EQ(own->parentWidget(), popup.data()) << "it goes with the popup, and so with the main window";
    EXPECT_EQ(own->Page()->profile(), static_cast<TWebBrowser*>(frm.WB1)->Page()->profile());
    auto ownDoc = Showing(own, "Close");
    ASSERT_TRUE(ownDoc);
    EXPECT_EQ(ById(ownDoc, "cookie")->innerText(), u"seen=1");
    EXPECT_TRUE(WaitUntil([&] { return own->windowTitle() == Q("课程资料"); })) << own->windowTitle().toStdString();
    EXPECT_EQ(PopupBrowser, popup.data()) << "it never becomes the popup";
    EXPECT_EQ(frm.Pages->currentWidget(), frm.Page2);
    EXPECT_EQ(frm.Pages->tabText(0), captions[0]);
    EXPECT_EQ(frm.Pages->tabText(1), captions[1]);

    // Its page's boxes are captured as every page's are.
    ById(ownDoc, "Alert")->click();
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + Q(" 验证码已发送")});
    EXPECT_EQ(CodeMsgCount, 1);

    // Its page opens another window: another window of its own.
    ById(ownDoc, "More")->click();
    ASSERT_TRUE(WaitUntil([&] { return OwnWindows().size() == 2; }));
    QPointer<TWebBrowser> more = OwnWindows().front() == own ? OwnWindows().back() : OwnWindows().front();
    EXPECT_EQ(PopupBrowser, popup.data());

    // A page that closes itself closes its window, and only that.
    ById(Showing(more, "Close"), "Close")->click();
    EXPECT_TRUE(WaitUntil([&] { return more.isNull(); })) << "closed and freed";
    EXPECT_FALSE(own.isNull());
    EXPECT_EQ(PopupBrowser, popup.data());
    EXPECT_TRUE(frm.isVisible());

    // The user closes the other, with the window's close button.
    QCoreApplication::postEvent(own->windowHandle(), new QCloseEvent);
    EXPECT_TRUE(WaitUntil([&] { return own.isNull(); }));
    EXPECT_TRUE(OwnWindows().isEmpty());
    EXPECT_FALSE(popup.isNull()) << "the popup stays";

    // One still open goes with the program: closing the main window ends it.
    ById(popupDoc, "OpenOwn")->click();
    ASSERT_TRUE(WaitUntil([&] { return OwnWindows().size() == 1; }));
    QPointer<TWebBrowser> last = OwnWindows().front();
    QTimer::singleShot(0, &frm, [&] { frm.close(); });
    QTimer stillRunning;
    bool ended = true;
    QObject::connect(&stillRunning, &QTimer::timeout, [&] {
        ended = false;
        QCoreApplication::exit();
    });
    stillRunning.start(10000);
    QApplication::exec();
    EXPECT_TRUE(ended) << "the open window does not keep the program running";
    frm_.reset();
    EXPECT_TRUE(last.isNull());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The program's browsers and the engine pages they hold, shown or not, freed
// or not yet.
struct EngineObjects {
    int browsers = 0;
    int pages = 0;
};

EngineObjects CountEngineObjects()
{
    EngineObjects count;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* web = qobject_cast<TWebBrowser*>(widget)) {
            ++count.browsers;
            count.pages += web->findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly).size();
        }
    return count;
}

TEST_F(ChromeLiveTest, APageThatOpensWindowsInALoopKeepsAtMostThreeOpen)
{
    // The page keeps what each window.open gave it.
    server.Put("/flood.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>课程四</title></head><body>
<div id="Flood"></div>
<script>
var opened = [];
function flood(n) {
    for (var i = 0; i < n; i++)
        opened.push(window.open('/material.html'));
    return opened.length;
}
function openNow() { return opened.filter(function (w) { return w && !w.closed; }).length; }
function closedNow() { return opened.filter(function (w) { return w && w.closed; }).length; }
</script></body></html>)html");
    server.Put("/material.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>资料</title></head>
<body><div id="Material"></div></body></html>)html");
    TMainFrm& frm = OpenLive();
    ASSERT_TRUE(Load("/opener.html", "Open1"));
    RunPageScript(*static_cast<TWebBrowser*>(frm.WB1)->Page(), "window.open('/flood.html'), true");
    ASSERT_TRUE(WaitUntil([&] { return PopupBrowser != nullptr; }));
    QPointer<TBrowserControl> popup = PopupBrowser;
    ASSERT_TRUE(Showing(popup, "Flood"));
    LiveWebPage& page = *qobject_cast<TWebBrowser*>(popup.data())->Page();
    const auto pageCount = [&](const char* function) { return RunPageScript(page, function).toInt(); };

    // Rounds of 15 attempts. After each, the engine has settled every window
    // the page asked for: three stay open, the page sees every other one
    // closed, and its script ran to its end.
    const int rounds = 4;
    const int perRound = 15;
    EngineObjects afterFirst;
    for (int round = 1; round <= rounds; ++round) {
        EXPECT_EQ(RunPageScript(page, QStringLiteral("flood(%1)").arg(perRound)).toInt(), round * perRound);
        ASSERT_TRUE(WaitUntil([&] { return pageCount("openNow()") == 3; }))
            << "round " << round << ": " << pageCount("openNow()")
            << " open in the page's eyes, " << OwnWindows().size() << " windows";
        EXPECT_EQ(pageCount("closedNow()"), round * perRound - 3) << round;
        EXPECT_EQ(OwnWindows().size(), 3) << round;
        EXPECT_EQ(PopupBrowser, popup.data());
        if (round == 1) {
            for (TWebBrowser* window : OwnWindows())
                ASSERT_TRUE(Showing(window, "Material"));
            afterFirst = CountEngineObjects();
            continue;
        }
        // Nothing of a refused window stays behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const EngineObjects now = CountEngineObjects();
        EXPECT_EQ(now.browsers, afterFirst.browsers) << round;
        EXPECT_EQ(now.pages, afterFirst.pages) << round;
    }
    // The main browser, the popup and three windows, each with its page.
    EXPECT_EQ(afterFirst.browsers, 5);
    EXPECT_EQ(afterFirst.pages, 5);

    // The course ends, as step 1 ends it: the windows go with the popup.
    frm.SBtnCloseClick();
    ASSERT_TRUE(WaitUntil([&] { return popup.isNull(); }));
    EXPECT_TRUE(OwnWindows().isEmpty());
    EXPECT_EQ(CountEngineObjects().browsers, 1);
    EXPECT_EQ(CountEngineObjects().pages, 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

} // namespace
