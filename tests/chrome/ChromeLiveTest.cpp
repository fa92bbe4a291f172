// The browser wrapper on real pages in the browser engine: message boxes
// captured inside the call that raised them, new windows on the second tab,
// and a popup that closes itself.

#include <QPointer>
#include <QWebEngineProfile>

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

} // namespace
