// The program's browser on real pages whose renderer process dies or hangs:
// the page comes back by itself, the message panel says so, and a page that
// is only slow is left alone. The renderer is ended by its process id, as an
// out-of-memory kill or a crash would end it. The tests run as root with the
// engine's sandbox off, and once more as an ordinary user with the sandbox on
// (run_as_ordinary_user).

#include <QThread>
#include <QTimer>
#include <csignal>
#include <iostream>
#include <unistd.h>

#include "ChromeTestSupport.h"
#include "EngineProgramCopy.h"
#include "EngineSandbox.h"
#include "LiveSupport.h"
#include "LiveWebPage.h"
#include "ProcessFacts.h"
#include "RendererRecovery.h"
#include "TWebBrowser.h"
#include "uGetHtmlElement.h"

namespace {

const char* const EndedLine = "页面渲染进程意外结束，已重新载入页面。";
const char* const HungLine = "页面长时间无响应，已结束其渲染进程并重新载入页面。";
const char* const GaveUpLine = "页面5分钟内多次异常，不再自动重新载入；请点击“暂停”后重新“开始”。";
const char* const NotEndedLine = "页面长时间无响应，且无法结束其渲染进程；请关闭本程序后重新打开。";

const char* const CoursePage = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>课程</title></head><body>
<p id="mark">课程学习中</p><a id="next" href="/second.html">next</a>
<script>function busy(ms) { var end = Date.now() + ms; while (Date.now() < end) {} }</script>
</body></html>)html";
const char* const SecondPage = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p id="second">second</p></body></html>)html";
// A page whose script hangs its renderer for good a moment after it loaded.
const char* const LoopingPage = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p id="mark">looping</p><script>setTimeout(function () { while (true) {} }, 300);</script></body></html>)html";

class RendererRecoveryTest : public ChromeTest {
protected:
    void SetUp() override
    {
        ChromeTest::SetUp();
        server.Put("/course.html", CoursePage);
        server.Put("/second.html", SecondPage);
        TMainFrmOptions options;
        options.SettingsFolder = folder_.path();
        options.PasswordKeyFile = KeyFile().toStdString();
        frm_ = std::make_unique<TMainFrm>([](QWidget* parent) { return new TWebBrowser(parent); }, options);
        frm_->Now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
        frm_->resize(800, 600);
        frm_->show();
        web = static_cast<TWebBrowser*>(frm_->WB1);
    }

    void TearDown() override
    {
        ClearElemList();
        ChromeTest::TearDown();
    }

    // The main browser's document once it is complete and holds the element;
    // none when that takes longer than `timeoutMs`.
    std::shared_ptr<IHTMLDocument2> Showing(const std::string& id, int timeoutMs = 15000)
    {
        std::shared_ptr<IHTMLDocument2> doc;
        const bool shown = WaitUntil(
            [&] {
                try {
                    doc = Supports<IHTMLDocument2>(web->Document());
                    return doc && IsDocComplete(doc) && ById(doc, id);
                } catch (const DomError&) {
                    return false;
                }
            },
            timeoutMs);
        return shown ? doc : nullptr;
    }

    std::shared_ptr<IHTMLDocument2> Load(const QString& path, const std::string& id)
    {
        web->Navigate(server.Url(path).toString());
        return Showing(id);
    }

    static std::shared_ptr<IHTMLElement> ById(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& id)
    {
        std::shared_ptr<IHTMLElement> elem;
        FindElementById(doc, id, elem);
        return elem;
    }

    static HRESULT CodeOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const OleSysError& e) {
            return e.Code();
        }
        return S_OK;
    }

    qint64 RendererPid() const { return web->Page()->renderProcessPid(); }

    void KillRenderer()
    {
        const qint64 pid = RendererPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(IsDescendantProcess(pid));
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    }

    // Marks the shown document; a document loaded again has no mark.
    void MarkDocument() { RunPageScript(*web->Page(), "window.kept = 'yes'"); }
    QString Mark() { return RunPageScript(*web->Page(), "String(window.kept)").toString(); }

    static void Idle(int ms) { WaitUntil([] { return false; }, ms); }

    FixtureServer server;
    TWebBrowser* web = nullptr;
};

// What the recovery takes for granted about the process the engine names
// as the page's renderer: its id is one of this process's pid namespace,
// and it descends from this process, also under the engine's sandbox,
// which puts it in pid and user namespaces of its own. The chain up to this
// process goes to the test's log.
TEST_F(RendererRecoveryTest, TheRendererTheEngineNamesDescendsFromThisProcess)
{
    ASSERT_TRUE(Load("/course.html", "mark"));
    const ProcessFacts renderer = ProcessFacts::Of(RendererPid());
    EXPECT_TRUE(renderer.Name.startsWith("QtWebEngine")) << renderer.Line();
    EXPECT_TRUE(IsDescendantProcess(renderer.Pid));

    std::cout << "From the renderer up to this process (sandbox " << (EngineSandboxExpected() ? "on" : "off")
              << "):\n";
    int levels = 0;
    for (ProcessFacts up = renderer; up.Pid > 1; up = ProcessFacts::Of(up.Parent)) {
        std::cout << "  " << up.Line() << "\n";
        if (up.Pid == ::getpid())
            break;
        ++levels;
    }
    std::cout << "  levels from this process to the renderer: " << levels << std::endl;

    const ProcessFacts self = ProcessFacts::Of(::getpid());
    if (EngineSandboxExpected()) {
        EXPECT_GT(renderer.NsPids.size(), self.NsPids.size()) << "a pid namespace of its own";
        EXPECT_NE(renderer.UidMap, self.UidMap) << "a user namespace of its own";
    }
}

// The page it showed (reached by a link, not by Navigate), the page a call
// was waiting on, and an address the browser was sent to that had not come
// yet: each is loaded again.
TEST_F(RendererRecoveryTest, ARendererThatDiesIsReplacedAndItsPageLoadedAgain)
{
    // Reached by a click: the page it showed.
    auto doc = Load("/course.html", "next");
    ASSERT_TRUE(doc);
    ById(doc, "next")->click();
    ASSERT_TRUE(Showing("second"));
    MarkDocument();
    const qint64 before = RendererPid();
    KillRenderer();
    EXPECT_TRUE(Showing("second")) << "the page it showed comes back";
    EXPECT_NE(RendererPid(), before);
    EXPECT_EQ(Mark(), "undefined") << "loaded again, not the old document";
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + " " + Q(EndedLine)});

    // During a call: the call fails as a disconnection, as it always did.
    doc = Load("/course.html", "mark");
    ASSERT_TRUE(doc);
    web->Page()->SetCallTimeout(60000);
    web->Page()->runJavaScript("busy(60000)");
    Idle(50);
    QTimer::singleShot(300, [this] { KillRenderer(); });
    EXPECT_EQ(CodeOf([&] { ById(doc, "mark"); }), RPC_E_DISCONNECTED);
    EXPECT_TRUE(Showing("mark"));
    EXPECT_EQ(MemoLines().size(), 2);

    // Sent to an address that has not come yet: that address.
    server.Hold("/second.html");
    web->Navigate(server.Url("/second.html").toString());
    Idle(300);
    KillRenderer();
    EXPECT_TRUE(WaitUntil([&] { return MemoLines().size() == 3; }));
    server.Release("/second.html");
    EXPECT_TRUE(Showing("second"));

    EXPECT_EQ(web->Recovery()->Recoveries(), 3);
    EXPECT_FALSE(frm_->PanMsg->isHidden()) << "outside a run the panel shows, as for a page message";
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(RendererRecoveryTest, AHungPageIsEndedAndLoadedAgainWhileTheWindowStaysResponsive)
{
    server.Put("/loop.html", LoopingPage);
    StartRun();
    ASSERT_TRUE(Load("/loop.html", "mark"));
    // The next visit of the address finds the page mended.
    server.Put("/loop.html", CoursePage);
    const qint64 before = RendererPid();
    // The loop has begun: the step machine's look for the document gives up
    // at its deadline, as it does on every tick.
    ASSERT_TRUE(WaitUntil([&] { return web->Document() == nullptr; }, 5000));

    // Meanwhile the probe goes out and waits from the window's own event
    // loop, never from a nested one (which would keep whatever started it
    // waiting, and could take the window's input away). The ticks come from
    // the wait below, one loop deeper than this test; from a probe's loop
    // they would come deeper still.
    const int waitLevel = QThread::currentThread()->loopLevel() + 1;
    int deepestWhileSuspecting = 0;
    int ticksWhileSuspecting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!web->Recovery()->Suspecting())
            return;
        ++ticksWhileSuspecting;
        deepestWhileSuspecting = std::max(deepestWhileSuspecting, QThread::currentThread()->loopLevel());
    });
    ticker.start(20);
    ASSERT_TRUE(WaitUntil([&] { return RendererPid() != before && MemoLines().size() == 1; }, 20000));
    ticker.stop();
    ASSERT_GT(ticksWhileSuspecting, 0);
    EXPECT_EQ(deepestWhileSuspecting, waitLevel) << "the probe must not wait in a nested event loop";
    EXPECT_TRUE(Showing("next"));
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + " " + Q(HungLine)});
    EXPECT_TRUE(frm_->PanMsg->isHidden()) << "a run's lines are only logged";
    EXPECT_TRUE(frm_->RunActive());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(RendererRecoveryTest, APageThatAnswersOneCallLateIsLeftAlone)
{
    auto doc = Load("/course.html", "mark");
    ASSERT_TRUE(doc);
    MarkDocument();
    const qint64 before = RendererPid();
    web->Page()->SetCallTimeout(1000);
    // Busy past the call's deadline and into the probe's wait, then well.
    web->Page()->runJavaScript("busy(4000)");
    EXPECT_EQ(CodeOf([&] { ById(doc, "mark"); }), RPC_E_TIMEOUT);
    EXPECT_TRUE(web->Recovery()->Suspecting());
    ASSERT_TRUE(WaitUntil([&] { return !web->Recovery()->Suspecting(); }, 15000));
    Idle(1000);

    EXPECT_EQ(RendererPid(), before);
    EXPECT_EQ(Mark(), "yes") << "the same document, never loaded again";
    EXPECT_EQ(web->Recovery()->Recoveries(), 0);
    EXPECT_TRUE(MemoLines().isEmpty());
    EXPECT_TRUE(ById(doc, "mark"));
}

// A click whose handler asks the platform and waits for the answer holds the
// page as long as a loaded platform takes: the page answers nothing
// meanwhile, yet it only waits, and must not be ended.
TEST_F(RendererRecoveryTest, APageWaitingForTheAnswerToItsOwnRequestIsLeftAlone)
{
    server.Put("/ask.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p id="mark">asking</p><p id="answer"></p>
<input id="ask" type="button" onclick="var x = new XMLHttpRequest(); x.open('GET', '/answer.txt', false);
x.send(); document.getElementById('answer').textContent = x.responseText;">
</body></html>)html");
    server.Put("/answer.txt", "answered", "text/plain; charset=utf-8");
    auto doc = Load("/ask.html", "mark");
    ASSERT_TRUE(doc);
    MarkDocument();
    const qint64 before = RendererPid();
    web->Page()->SetCallTimeout(1000);
    server.Hold("/answer.txt");
    // Answered well after the probe's own wait has run out.
    const int answerMs = web->Recovery()->ProbeDelayMs + web->Recovery()->ProbeTimeoutMs + 3000;
    QTimer::singleShot(answerMs, [&] { server.Release("/answer.txt"); });
    EXPECT_EQ(CodeOf([&] { ById(doc, "ask")->click(); }), RPC_E_TIMEOUT);
    EXPECT_TRUE(web->Recovery()->Suspecting());
    ASSERT_TRUE(WaitUntil([&] { return !web->Recovery()->Suspecting(); }, answerMs + 10000));

    EXPECT_EQ(RendererPid(), before);
    EXPECT_EQ(Mark(), "yes") << "the same document, never loaded again";
    EXPECT_EQ(web->Recovery()->Recoveries(), 0);
    EXPECT_TRUE(MemoLines().isEmpty());
    EXPECT_EQ(RunPageScript(*web->Page(), "document.getElementById('answer').textContent").toString(), "answered");

    // What a page asked before holds nothing once the next one has loaded:
    // that one hanging is ended as soon as any other.
    server.Put("/loop.html", LoopingPage);
    ASSERT_TRUE(Load("/loop.html", "mark"));
    ASSERT_TRUE(WaitUntil([&] { return web->Document() == nullptr; }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return RendererPid() != before && MemoLines().size() == 1; }, 20000));
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + " " + Q(HungLine)});
}

// A page stuck in a loop while its worker keeps asking the platform every
// second: the page answers nothing, yet it asks for ever. The time a waiting
// page is given runs once, from the first unanswered probe, and then the
// page is ended as any other hung one.
TEST_F(RendererRecoveryTest, AHungPageWhoseWorkerKeepsAskingIsEndedAfterItsAllowance)
{
    server.Put("/poll.js", "setInterval(function () { fetch('/status.txt'); }, 1000);",
               "text/javascript; charset=utf-8");
    server.Put("/status.txt", "playing", "text/plain; charset=utf-8");
    server.Put("/player.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p id="mark">playing</p><script>new Worker('/poll.js'); setTimeout(function () { while (true) {} }, 1500);</script>
</body></html>)html");
    web->Page()->SetLoadBound(4000);
    web->Page()->SetDocumentTimeout(300);
    web->Recovery()->ProbeDelayMs = 200;
    web->Recovery()->ProbeTimeoutMs = 500;
    ASSERT_TRUE(Load("/player.html", "mark"));
    const qint64 before = RendererPid();
    // The next visit of the address finds the page mended.
    server.Put("/player.html", CoursePage);

    // The steps look for the document on every tick.
    bool askingWhenEnded = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            web->Document();
            askingWhenEnded = web->Page()->SentOwnRequestWithin(2500);
            return RendererPid() != before;
        },
        30000));
    EXPECT_TRUE(askingWhenEnded) << "the worker was still asking when the page was ended";
    ASSERT_TRUE(WaitUntil([&] { return MemoLines().size() == 1; }));
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + " " + Q(HungLine)});
    EXPECT_TRUE(Showing("next"));
    EXPECT_EQ(web->Recovery()->Recoveries(), 1);
}

TEST_F(RendererRecoveryTest, AfterThreeRecoveriesInFiveMinutesTheBrowserRestsUntilStart)
{
    ASSERT_TRUE(Load("/course.html", "mark"));
    for (int i = 0; i < 3; ++i) {
        KillRenderer();
        ASSERT_TRUE(Showing("mark")) << "recovery " << i + 1;
    }
    KillRenderer();
    ASSERT_TRUE(WaitUntil([&] { return MemoLines().size() == 4; }));
    EXPECT_EQ(MemoLines().value(3), Stamp() + " " + Q(GaveUpLine));
    EXPECT_FALSE(Showing("mark", 3000)) << "no fourth reload";
    EXPECT_EQ(web->Recovery()->Recoveries(), 3);

    // Start begins again: the start page, then recoveries as before.
    StartRun();
    web->Navigate(server.Url("/course.html").toString());
    ASSERT_TRUE(Showing("mark"));
    KillRenderer();
    EXPECT_TRUE(Showing("mark"));
    EXPECT_EQ(MemoLines().value(4), Stamp() + " " + Q(EndedLine));
    EXPECT_EQ(MemoLines().size(), 5);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

// A page whose message box the program holds open (the user reads a stop
// box) keeps the engine waiting: that is no hang.
TEST_F(RendererRecoveryTest, ARendererIsNotEndedWhileAPageMessageBoxIsOpen)
{
    auto doc = Load("/course.html", "mark");
    ASSERT_TRUE(doc);
    const qint64 before = RendererPid();
    SetMessageBoxRecorder([&](const QString& text) {
        Messages << text;
        Idle(3000);  // the user reads the box
    });
    web->Page()->SetCallTimeout(100);
    web->Recovery()->ProbeDelayMs = 0;
    web->Recovery()->ProbeTimeoutMs = 1000;
    web->Page()->runJavaScript("busy(400); alert('密码不正确')");
    Idle(50);
    EXPECT_EQ(CodeOf([&] { ById(doc, "mark"); }), RPC_E_TIMEOUT);
    ASSERT_TRUE(WaitUntil([&] { return !Messages.isEmpty(); }));
    ASSERT_TRUE(WaitUntil([&] { return !web->Recovery()->Suspecting(); }));
    EXPECT_EQ(RendererPid(), before);
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + Q(" 密码不正确")});
    EXPECT_EQ(Messages, QStringList{Q("密码不正确 挂机终止！")});
}

// Every visit of the page hangs its renderer again: after three recoveries
// the browser gives up, yet still ends the hung renderer, so that Start's
// navigation is not stuck behind it.
TEST_F(RendererRecoveryTest, APageThatLoopsForEverIsGivenUpOnAndStartBringsItBack)
{
    server.Put("/loop.html", LoopingPage);
    web->Page()->SetDocumentTimeout(300);
    web->Recovery()->ProbeDelayMs = 200;
    web->Recovery()->ProbeTimeoutMs = 500;
    ASSERT_TRUE(Load("/loop.html", "mark"));
    // The steps look for the document on every tick.
    ASSERT_TRUE(WaitUntil(
        [&] {
            web->Document();
            return MemoLines().size() == 4;
        },
        60000));
    EXPECT_EQ(MemoLines(), (QStringList{Stamp() + " " + Q(HungLine), Stamp() + " " + Q(HungLine),
                                        Stamp() + " " + Q(HungLine), Stamp() + " " + Q(GaveUpLine)}));
    EXPECT_TRUE(WaitUntil([&] { return RendererPid() == 0; })) << "the hung renderer is ended all the same";
    Idle(1500);
    EXPECT_EQ(RendererPid(), 0) << "and not replaced";
    EXPECT_EQ(web->Recovery()->Recoveries(), 3);

    server.Put("/loop.html", CoursePage);
    StartRun();
    web->Navigate(server.Url("/loop.html").toString());
    EXPECT_TRUE(Showing("next"));
    EXPECT_EQ(MemoLines().size(), 4);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The engine's package is upgraded during a run: the program file of its
// running processes is replaced, and a page that hangs after that is still
// ended and loaded again. Run by chrome_live_recovery_engine_replaced, which
// has the engine run from a copy of its program.
TEST_F(RendererRecoveryTest, AHungPageIsEndedAfterTheEnginesProgramFileWasReplaced)
{
    if (!EngineProgramCopied())
        GTEST_SKIP() << "needs the engine to run from a copy of its program (" << EngineProgramCopyVariable << "=1)";
    server.Put("/loop.html", LoopingPage);
    web->Page()->SetDocumentTimeout(300);
    web->Recovery()->ProbeDelayMs = 200;
    web->Recovery()->ProbeTimeoutMs = 500;
    ASSERT_TRUE(Load("/loop.html", "mark"));
    server.Put("/loop.html", CoursePage);
    ASSERT_TRUE(QFile::remove(EngineProgramPath()));
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(RendererPid()));
    EXPECT_TRUE(program.isEmpty() || program.endsWith(QStringLiteral(" (deleted)"))) << program.toStdString();

    ASSERT_TRUE(WaitUntil(
        [&] {
            web->Document();
            return !MemoLines().isEmpty();
        },
        30000));
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + " " + Q(HungLine)});
    EXPECT_TRUE(Showing("next"));
}

// A hung renderer that cannot be ended: the panel says so once, however
// many probes go unanswered after it, and the next missed deadline tries
// again.
TEST_F(RendererRecoveryTest, AHungRendererThatCannotBeEndedIsReportedOnceAndTriedAgain)
{
    server.Put("/loop.html", LoopingPage);
    web->Page()->SetDocumentTimeout(300);
    web->Recovery()->ProbeDelayMs = 200;
    web->Recovery()->ProbeTimeoutMs = 500;
    int refused = 0;
    web->Recovery()->EndProcess = [&](qint64) {
        ++refused;
        return TEndResult{false, QStringLiteral("refused by the test")};
    };
    ASSERT_TRUE(Load("/loop.html", "mark"));
    const qint64 before = RendererPid();
    // The steps look for the document on every tick.
    ASSERT_TRUE(WaitUntil(
        [&] {
            web->Document();
            return refused == 3;
        },
        30000));
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + " " + Q(NotEndedLine)});
    EXPECT_EQ(RendererPid(), before);
    EXPECT_EQ(web->Recovery()->Recoveries(), 0);

    web->Recovery()->EndProcess = EndDescendantProcess;
    server.Put("/loop.html", CoursePage);
    ASSERT_TRUE(WaitUntil(
        [&] {
            web->Document();
            return MemoLines().size() == 2;
        },
        30000));
    EXPECT_EQ(MemoLines().value(1), Stamp() + " " + Q(HungLine));
    EXPECT_TRUE(Showing("next"));
    EXPECT_EQ(web->Recovery()->Recoveries(), 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

} // namespace
