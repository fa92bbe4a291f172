// Start, Pause, the wait between steps, the frame of steps 2 to 8, and what
// a failing step leaves behind.

#include "AppTestSupport.h"
#include "PageCallGuard.h"
#include "VelmoraConfig.h"

using RunControlTest = MainFrmTest;

// One case of the Start checks: what is typed in the name and password fields, the one message
// expected, and whether focus should end on the name box (true) or the password field (false).
struct GuardCase {
    const char* name;
    const char* user;
    const char* password;
    const char* message;
    bool focusOnName;
};

// Gives gtest the case's name, so a failing case is reported as NothingEntered, NoName or
// NoPassword.
void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartGuardTest : public MainFrmTest, public ::testing::WithParamInterface<GuardCase> {};

// A start that a check stops must leave no user.ini, no run, no enabled timer and an unlocked bar.
// The browser's only address must still be the about:blank it was given when the window opened.
TEST_P(StartGuardTest, AsksForTheMissingInputAndDoesNothingElse)
{
    const auto& c = GetParam();
    TMainFrm& frm = Open();
    Enter(Q(c.user), Q(c.password));
    frm.SbRun->click();
    EXPECT_EQ(Messages, QStringList{Q(c.message)});
    // The cast gives both branches of the conditional the type QWidget*, so they compare with
    // focusWidget().
    EXPECT_EQ(frm.focusWidget(), c.focusOnName ? static_cast<QWidget*>(frm.CbName) : frm.EdPwd);
    EXPECT_FALSE(QFile::exists(IniPath()));
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(BarUnlocked());
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_EQ(browser_->Urls, QStringList{"about:blank"});
}

// The name check comes first: with both fields empty only the name message appears, never both.
INSTANTIATE_TEST_SUITE_P(Cases, StartGuardTest,
                         ::testing::Values(GuardCase{"NothingEntered", "", "", "请输入用户名！", true},
                                           GuardCase{"NoName", "", "pw", "请输入用户名！", true},
                                           GuardCase{"NoPassword", "zhang", "", "请输入密码！", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Values that Start must reset (StudyCountdown, the labels) are set beside values that it must
// leave alone (PageMinutes, CourseMinutes, LbCount), so one click shows which is which.
TEST_F(RunControlTest, StartSavesLocksShowsOpensAndEnablesStepOne)
{
    TMainFrm& frm = Open();
    frm.PageMinutes = 7;
    frm.CourseMinutes = 8;
    frm.StudyCountdown = 99;
    frm.LbCount->setText("5");
    frm.LbName->setText("old");
    // A single blank passes both checks, and the blank name is written as it stands, as "User= "
    // in the expected file text.
    Enter(" ", " ", 120);  // blanks pass the checks

    frm.SbRun->click();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(StoredIni().contains("[LastVisit]\nUser= \nMinutes=120\n"));
    EXPECT_TRUE(BarLocked());
    EXPECT_EQ(frm.EdPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(frm.LbHour->text(), "120");
    for (QLabel* label : {frm.LbName, frm.LbCourse, frm.LbAllTime, frm.LbThisTime})
        EXPECT_EQ(label->text(), "--") << label->objectName().toStdString();
    EXPECT_EQ(frm.LbLog->text(), Q("正在初始化 ..."));
    EXPECT_TRUE(frm.RunActive());
    EXPECT_EQ(browser_->Urls.last(), QString::fromUtf8(PlatformRootUrl));
    EXPECT_EQ(frm.Pages->currentIndex(), 0);
    EXPECT_EQ(frm.StudyCountdown, 0);
    EXPECT_EQ(EnabledTimers(), QStringList{"TmrStudy"});
    // Left as they were.
    EXPECT_EQ(frm.PageMinutes, 7);
    EXPECT_EQ(frm.CourseMinutes, 8);
    EXPECT_EQ(frm.LbCount->text(), "5");
}

TEST_F(RunControlTest, StartEndsAtAFileThatCannotBeWritten)
{
    // A folder named user.ini makes opening the file for writing fail. Start shows an error naming
    // the path, and nothing after the write happens: no run, no navigation, no timer.
    QDir(folder_.path()).mkdir("user.ini");  // a folder where the file should be
    TMainFrm& frm = Open();
    Enter("zhang", "secret-password");
    frm.SbRun->click();
    EXPECT_EQ(Errors, QStringList{"Unable to write to " + IniPath()});
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(BarUnlocked());
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_EQ(browser_->Urls, QStringList{"about:blank"});
}

TEST_F(RunControlTest, PauseHidesUnlocksAndStopsAllNineTimers)
{
    TMainFrm& frm = Open();
    Enter("zhang", "pw", 30);
    frm.SbRunClick();
    // All eight step timers and TmrWait are enabled first, so Pause has to clear all nine, not
    // only the one Start enabled.
    for (int step = 1; step <= 8; ++step)
        frm.StepTimer(step)->SetEnabled(true);
    frm.TmrWait->SetEnabled(true);
    frm.LbLog->setText("last");

    frm.SbStop->click();
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(BarUnlocked());
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_EQ(frm.LbLog->text(), "last");
    EXPECT_EQ(frm.LbHour->text(), "30");
    EXPECT_EQ(frm.EdPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(frm.EdPwd->text(), "pw");
}

TEST_F(RunControlTest, WaitCountsDownThenEnablesTheNextStep)
{
    TMainFrm& frm = Open();
    Enter("zhang", "pw");
    // Each round starts a fresh run and pauses at the end. WaitThen(3, step) takes three TmrWait
    // ticks, and LbCount shows 2, then 1, then empty. On the third tick TmrWait gives way to
    // step's own timer, which is why exactly one timer stays enabled.
    for (int step = 1; step <= 8; ++step) {
        frm.SbRunClick();
        frm.TmrStudy->SetEnabled(false);
        frm.WaitThen(3, step);
        EXPECT_EQ(EnabledTimers(), QStringList{"TmrWait"});
        QStringList shown;
        frm.TmrWait->Tick();
        shown << frm.LbCount->text();
        frm.TmrWait->Tick();
        shown << frm.LbCount->text();
        EXPECT_EQ(EnabledTimers(), QStringList{"TmrWait"});
        frm.TmrWait->Tick();
        shown << frm.LbCount->text();
        EXPECT_EQ(shown, (QStringList{"2", "1", ""})) << step;
        ASSERT_EQ(EnabledTimers().size(), 1);
        EXPECT_TRUE(frm.StepTimer(step)->Enabled()) << step;
        frm.SbStopClick();
    }
}

TEST_F(RunControlTest, AStepNumberOutsideOneToEightEnablesNothing)
{
    TMainFrm& frm = Open();
    Enter("zhang", "pw");
    // 0, 9 and -1 lie outside the eight steps. The wait runs out and enables nothing, but the run
    // stays active, so the bar stays locked until Pause.
    for (int step : {0, 9, -1}) {
        frm.SbRunClick();
        frm.TmrStudy->SetEnabled(false);
        frm.WaitThen(1, step);
        frm.TmrWait->Tick();
        EXPECT_TRUE(EnabledTimers().isEmpty()) << step;
        EXPECT_TRUE(frm.RunActive()) << "halted, not paused";
        frm.SbStopClick();
    }
}

TEST_F(RunControlTest, AStopIsFinal)
{
    TMainFrm& frm = Open();
    // With no run, WaitThen does nothing.
    frm.WaitThen(3, 2);  // no run yet
    EXPECT_TRUE(EnabledTimers().isEmpty());

    Enter("zhang", "pw");
    frm.SbRunClick();
    // The handler pauses from inside a step and then asks for a wait. After the pause, WaitThen
    // must leave WaitTicks and NextStep at 0 and enable no timer.
    frm.TmrStudy->OnTimer = [&](TTimer* sender) {
        sender->SetEnabled(false);
        frm.SbStop->click();  // a page message stops the run while the step acts
        frm.WaitThen(3, 2);
    };
    frm.TmrStudy->Tick();
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_EQ(frm.WaitTicks, 0);
    EXPECT_EQ(frm.NextStep, 0);
}

TEST_F(RunControlTest, PauseDuringAWaitAndStartAgainBeginsAtStepOne)
{
    TMainFrm& frm = Open();
    Enter("zhang", "pw");
    frm.SbRunClick();
    frm.TmrStudy->SetEnabled(false);
    // A pause in the middle of a wait must drop the pending step 5; the next Start begins again at
    // TmrStudy.
    frm.WaitThen(3, 5);
    frm.TmrWait->Tick();
    frm.SbStopClick();
    EXPECT_TRUE(EnabledTimers().isEmpty());
    frm.SbRunClick();
    EXPECT_EQ(EnabledTimers(), QStringList{"TmrStudy"});
}

// StepDocument returns the document only once it is HTML and it and every frame read "complete",
// in any letter case ("Complete" passes). Until then it returns null and leaves the step's timer
// enabled, so the next tick tries again. On success it disables that timer.
TEST_F(RunControlTest, StepDocumentWaitsForACompleteHtmlPage)
{
    TMainFrm& frm = Open();
    TTimer* step = frm.TmrUpdate;
    step->SetEnabled(true);

    EXPECT_EQ(frm.StepDocument(step), nullptr) << "no document yet";
    browser_->Doc = MemObject::New();
    EXPECT_EQ(frm.StepDocument(step), nullptr) << "not an HTML document";
    auto doc = MemDocument::New(u"interactive");
    auto frameDoc = MemDocument::New(u"loading");
    doc->AddFrame(frameDoc);
    browser_->Doc = doc;
    EXPECT_EQ(frm.StepDocument(step), nullptr) << "page loading";
    doc->SetReadyState(u"complete");
    EXPECT_EQ(frm.StepDocument(step), nullptr) << "frame loading";
    EXPECT_TRUE(step->Enabled());

    frameDoc->SetReadyState(u"Complete");
    EXPECT_EQ(frm.StepDocument(step), doc);
    EXPECT_FALSE(step->Enabled());
}

TEST_F(RunControlTest, AFailureAfterTheStepStoppedItsTimerHaltsTheRun)
{
    TMainFrm& frm = Open();
    Enter("zhang", "pw");
    frm.SbRunClick();
    auto doc = MemDocument::New();
    auto link = doc->AddLink(u"x");
    link->FailOn(MemCall::click, E_ACCESSDENIED);
    browser_->Doc = doc;
    frm.TmrStudy->SetEnabled(false);
    frm.TmrUpList->SetEnabled(true);
    // StepDocument has already disabled TmrUpList when the click throws, so WaitThen is never
    // reached. The error box appears once and no timer is left to go on. The run stays active with
    // the bar locked, and only Pause and Start resume it, from step 1.
    frm.TmrUpList->OnTimer = [&](TTimer* sender) {
        if (frm.StepDocument(sender)) {
            link->click();
            frm.WaitThen(3, 4);
        }
    };

    frm.TmrUpList->Tick();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors.value(0).toStdString(), OleSysError::TextOf(E_ACCESSDENIED, ""));
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_TRUE(frm.RunActive());
    EXPECT_TRUE(BarLocked());

    frm.SbStopClick();
    frm.SbRunClick();
    EXPECT_EQ(EnabledTimers(), QStringList{"TmrStudy"});
}

// A timer that keeps failing with the same text shows it once and stays enabled. A different text
// is shown at once. The memory of the last failure is cleared by a tick without failure or by
// disabling the timer, and each timer keeps its own.
TEST_F(RunControlTest, AFailureThatRecursOnEveryTickIsShownOnce)
{
    TMainFrm& frm = Open();
    TTimer* step = frm.TmrSelCourse;
    step->OnTimer = [&](TTimer* sender) { frm.StepDocument(sender); };
    step->SetEnabled(true);
    browser_->Failure = E_FAIL;
    for (int tick = 0; tick < 5; ++tick)
        step->Tick();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_TRUE(step->Enabled());

    // Another failure text is news.
    browser_->Failure = E_ABORT;
    step->Tick();
    step->Tick();
    EXPECT_EQ(Errors.size(), 2);

    // After a tick without failure the same failure is news again.
    browser_->Failure = S_OK;
    step->Tick();
    browser_->Failure = E_ABORT;
    step->Tick();
    EXPECT_EQ(Errors.size(), 3);

    // And after the timer was disabled and enabled again (a new run).
    step->SetEnabled(false);
    step->SetEnabled(true);
    step->Tick();
    EXPECT_EQ(Errors.size(), 4);

    // Each timer on its own.
    frm.TmrBegin->OnTimer = step->OnTimer;
    frm.TmrBegin->SetEnabled(true);
    frm.TmrBegin->Tick();
    EXPECT_EQ(Errors.size(), 5);
}

// The recorder that ticks TmrUpdate stands in for the nested event loop of an open error box. A
// failure raised while a box is open is neither shown nor remembered, so the next tick shows it.
TEST_F(RunControlTest, NoErrorBoxIsStackedOnAnOpenOne)
{
    TMainFrm& frm = Open();
    frm.TmrStudy->OnTimer = [](TTimer*) { throw DomError("first"); };
    frm.TmrUpdate->OnTimer = [](TTimer*) { throw DomError("second"); };
    frm.TmrUpdate->SetEnabled(true);
    // While the box is open, its event loop serves the other timer.
    SetErrorBoxRecorder([&](const QString& text) {
        Errors << text;
        frm.TmrUpdate->Tick();
    });
    frm.TmrStudy->Tick();
    EXPECT_EQ(Errors, QStringList{"first"});
    // The failure that came meanwhile was not shown, so it still is news.
    frm.TmrUpdate->Tick();
    EXPECT_EQ(Errors, (QStringList{"first", "second"}));
}

TEST_F(RunControlTest, TimersStartDisabledAndKeepRunningWhenEnabledAgain)
{
    TMainFrm& frm = Open();
    TTimer* timer = frm.TmrWait;
    EXPECT_FALSE(timer->Enabled());
    // Interval is 1000 ms. EnableCount counts only changes from disabled to enabled, so a second
    // SetEnabled(true) neither restarts nor counts.
    EXPECT_EQ(timer->Interval(), 1000);
    timer->SetEnabled(true);
    timer->SetEnabled(true);
    EXPECT_EQ(timer->EnableCount(), 1u) << "enabling an enabled timer does not restart it";
    timer->SetEnabled(false);
    timer->SetEnabled(true);
    EXPECT_EQ(timer->EnableCount(), 2u);
}

TEST_F(RunControlTest, ATickWhileAPageCallWaitsIsDropped)
{
    TMainFrm& frm = Open();
    int ticks = 0;
    frm.TmrStudy->OnTimer = [&](TTimer* sender) {
        EXPECT_EQ(sender, frm.TmrStudy);
        ++ticks;
    };
    {
        // While a PageCallGuard lives, a page call is waiting. A tick in that time is dropped
        // rather than queued, so only the tick after the guard ends reaches the handler.
        PageCallGuard waiting;
        frm.TmrStudy->Tick();
    }
    EXPECT_EQ(ticks, 0);
    frm.TmrStudy->Tick();
    EXPECT_EQ(ticks, 1);
}

TEST(TTimerAlone, KeepsAFailureFromQt)
{
    EnsureApplication();
    // A TTimer on its own, without a main window. An exception from its handler must not leave
    // Tick.
    TTimer timer;
    timer.OnTimer = [](TTimer*) { throw std::runtime_error("lost"); };
    EXPECT_NO_THROW(timer.Tick());
}
