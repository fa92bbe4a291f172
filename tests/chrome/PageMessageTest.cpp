// Page messages reach the window through the browser's capture: each is
// logged with its date and time, and the login failures and every fourth
// message about the verification code stop the run.

#include "ChromeTestSupport.h"
#include "TWebBrowser.h"

namespace {

const char* const CodeStop = "无法正确识别验证码，挂机终止！";

class PageMessageTest : public ChromeTest {
protected:
    // A page raises a message box with this text.
    static void Raise(const char* utf8) { CapturePageMessage(Q(utf8)); }

    // Records each box with what is still running when it opens: the run,
    // and the timers that are enabled.
    void RecordStateAtBoxes()
    {
        SetMessageBoxRecorder([this](const QString& box) {
            Messages << box;
            QStringList running = EnabledTimers();
            if (frm_->RunActive())
                running.prepend("run");
            RunningAtBox << running.join(',');
        });
    }
    QStringList RunningAtBox;

    // The state of a stop: Pause done, nothing left running.
    void ExpectPaused() const
    {
        EXPECT_FALSE(frm_->RunActive());
        EXPECT_TRUE(BarUnlocked());
        EXPECT_TRUE(EnabledTimers().isEmpty()) << EnabledTimers().join(',').toStdString();
    }
};

TEST_F(PageMessageTest, TheMessagePanelShowsOnlyWhileNoRunGoesOn)
{
    TMainFrm& frm = OpenAt();
    Raise("hello");
    EXPECT_TRUE(frm.PanMsg->isVisibleTo(&frm));
    EXPECT_EQ(MemoLines().size(), 1);

    frm.SpeedButton2Click();
    StartRun();
    Raise("during the run");
    EXPECT_FALSE(frm.PanMsg->isVisibleTo(&frm)) << "a run's messages are only logged";
    EXPECT_EQ(MemoLines(), QStringList{Stamp() + " during the run"});
    EXPECT_TRUE(frm.RunActive());

    // Shown by the user during the run, it is never hidden by a message.
    frm.SpeedButton1Click();
    Raise("another");
    EXPECT_TRUE(frm.PanMsg->isVisibleTo(&frm));
    EXPECT_EQ(MemoLines().size(), 2);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(PageMessageTest, EachMessageIsOneLineWithDateAndTime)
{
    struct Case {
        QTime time;
        const char* text;
        QString line;
    };
    const Case cases[] = {
        {QTime(14, 7, 9), "请输入验证码", Q("31 Dec 2024 14:07:09 请输入验证码")},
        {QTime(0, 0, 0), "at midnight", "31 Dec 2024 at midnight"},
        {QTime(0, 0, 0, 999), "within midnight's second", "31 Dec 2024 within midnight's second"},
        {QTime(0, 0, 1), "one second later", "31 Dec 2024 00:00:01 one second later"},
        {QTime(9, 5, 0), "", "31 Dec 2024 09:05:00 "},
    };
    TMainFrm& frm = OpenAt();
    for (const Case& c : cases) {
        frm.MemoMsg->clear();
        const QDateTime when(QDate(2024, 12, 31), c.time);
        frm.Now = [when] { return when; };
        Raise(c.text);
        EXPECT_EQ(MemoLines(), QStringList{c.line}) << c.time.toString("HH:mm:ss.zzz").toStdString();
    }
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(CodeMsgCount, 1);
}

TEST_F(PageMessageTest, TheCapturedTextIsTheEightBitText)
{
    OpenAt();
    Raise("密码错误 😀 ok");
    // The code page lacks the face: it is kept as "?" and logged so.
    EXPECT_EQ(PageMessage.substr(0, Utf8ToAnsi("密码错误 ").size()), Utf8ToAnsi("密码错误 "));
    EXPECT_NE(PageMessage.find('?'), std::string::npos);
    EXPECT_EQ(MemoLines().first(), Stamp() + ' ' + FromAnsi(PageMessage));
}

TEST_F(PageMessageTest, ALoginFailureAnywhereInTheTextStopsTheRunBeforeItsBox)
{
    const char* const texts[] = {"该用户不存在", "登录失败：密码不正确，请重新输入", "错误!该用户不存在!"};
    for (const char* text : texts) {
        TMainFrm& frm = OpenAt();
        StartRun();
        frm.TmrSelCourse->SetEnabled(true);  // the step whose click raised the message
        Messages.clear();
        RunningAtBox.clear();
        RecordStateAtBoxes();
        Raise(text);
        EXPECT_EQ(Messages, QStringList{Q(text) + Q(" 挂机终止！")}) << text;
        EXPECT_EQ(RunningAtBox, QStringList{""}) << "Pause comes before the box";
        ExpectPaused();
        EXPECT_FALSE(frm.PanMsg->isVisibleTo(&frm)) << "the run was going on when the message came";
        EXPECT_EQ(MemoLines().size(), 1);
    }
}

TEST_F(PageMessageTest, ALoginFailureWithoutARunStillGivesItsBox)
{
    TMainFrm& frm = OpenAt();
    Raise("密码不正确");
    EXPECT_EQ(Messages, QStringList{Q("密码不正确 挂机终止！")});
    EXPECT_TRUE(frm.PanMsg->isVisibleTo(&frm));
    ExpectPaused();

    // Near misses stop nothing.
    Messages.clear();
    StartRun();
    for (const char* text : {"密码错误", "用户不存在", "密码不正 确"})
        Raise(text);
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(frm.RunActive());
}

TEST_F(PageMessageTest, EveryFourthVerificationCodeMessageStopsTheRunOverTheProgramsLife)
{
    TMainFrm& frm = OpenAt();
    StartRun();
    Raise("验证码错误");
    Raise("请输入验证码");
    EXPECT_TRUE(frm.RunActive());
    frm.SbStopClick();
    Raise("验证码错误");  // no run: still counted
    EXPECT_EQ(CodeMsgCount, 3);
    EXPECT_TRUE(Messages.isEmpty());

    // The count goes on into the next run, and the fourth stops it: Pause
    // before its box, so that no step goes on clicking under the box.
    StartRun();
    frm.TmrLogin->SetEnabled(true);  // the step whose click raised the message
    RecordStateAtBoxes();
    Raise("验证码已过期");
    EXPECT_EQ(Messages, QStringList{Q(CodeStop)});
    EXPECT_EQ(RunningAtBox, QStringList{""}) << "Pause comes before the box";
    ExpectPaused();
    EXPECT_EQ(CodeMsgCount, 0);

    // And it carries on to the next window of the program: the 8th stops.
    Messages.clear();
    OpenAt();
    StartRun();
    for (int i = 5; i <= 7; ++i)
        Raise("验证码错误");
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(frm_->RunActive());
    Raise("验证码错误");
    EXPECT_EQ(Messages, QStringList{Q(CodeStop)});
    ExpectPaused();
    EXPECT_EQ(MemoLines().size(), 4);
}

TEST_F(PageMessageTest, OneMessageWithBothStopsIsLoggedOnceAndGivesBothBoxes)
{
    OpenAt();
    CodeMsgCount = 3;
    StartRun();
    Raise("密码不正确或验证码错误");
    EXPECT_EQ(Messages, (QStringList{Q("密码不正确或验证码错误 挂机终止！"), Q(CodeStop)}));
    EXPECT_EQ(CodeMsgCount, 0);
    EXPECT_EQ(MemoLines().size(), 1);
    ExpectPaused();

    // Not the fourth: the login box only, and the message counted.
    Messages.clear();
    Raise("该用户不存在，验证码错误");
    EXPECT_EQ(Messages, QStringList{Q("该用户不存在，验证码错误 挂机终止！")});
    EXPECT_EQ(CodeMsgCount, 1);
}

TEST_F(PageMessageTest, AMessageThatArrivesWhileABoxIsOpenIsHandledAtOnceAndLeavesTheFirstAlone)
{
    OpenAt();
    StartRun();
    bool nested = false;
    SetMessageBoxRecorder([&](const QString& box) {
        Messages << box;
        // The page raises its next message while the box waits for the user.
        if (!nested) {
            nested = true;
            Raise("请输入验证码");
        }
    });
    Raise("密码不正确");
    EXPECT_EQ(MemoLines(), (QStringList{Stamp() + Q(" 密码不正确"), Stamp() + Q(" 请输入验证码")}));
    EXPECT_EQ(Messages, QStringList{Q("密码不正确 挂机终止！")});
    // Only the second message speaks of the code: it is counted once.
    EXPECT_EQ(CodeMsgCount, 1);
    EXPECT_EQ(PageMessage, Utf8ToAnsi("请输入验证码"));
}

} // namespace
