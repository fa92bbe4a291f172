// What steps 2 to 8 share: they wait for a complete page, act once, and a
// stop or a failure inside their click leaves no step to follow.

#include "StepsTestSupport.h"

namespace {

// Builds on the page what the step acts on and gives back what it clicks.
std::shared_ptr<MemElement> AddWhatTheStepClicks(MemDocument& page, int step)
{
    switch (step) {
    case 2: return page.AddElement(u"input")->Id(u"btnEnd");
    case 3: return page.AddLink(u"课程学习区");
    case 4: return page.AddLink(u"学习任务单");
    case 5:
        for (int i = 0; i < 4; ++i)
            page.AddTable({{u"布局"}});
        page.AddTable({{u"课程名称", u"要求学时", u"已学学时"}, {u"课程A", u"60分钟", u"10分钟"}});
        return page.AddLink(u"课程A");
    case 6: return page.AddElement(u"input")->Id(u"btnStart");
    case 7:
        page.AddElement(u"span")->Id(u"LblLoginName")->Text(u"li");
        page.AddLink(u"进入学习")->Id(u"HlnkIn");
        return page.AddElement(u"input")->Id(u"BtnExit");
    case 8:
        page.AddElement(u"input")->Id(u"TxtName");
        page.AddElement(u"input")->Id(u"TxtPw");
        return page.AddElement(u"input")->Id(u"BtnLogin_1");
    default: return nullptr;
    }
}

// The line the step shows when it has clicked.
QString LineAfterClick(int step)
{
    const char* lines[] = {"正在更新学习列表 ...", "正在打开学习课程 ...", "正在选择学习课程 ...",
                           "正在加载学习课程 ...", "课程学习中 ...",       "正在检查登录入口 ...",
                           "自动登录中 ..."};
    return Q(lines[step - 2]);
}

class StepFrameTest : public StepsTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(StepFrameTest, WaitsForThePageAndItsFramesThenActsOnce)
{
    const int step = GetParam();
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New(u"interactive"));
    auto frame = MemDocument::New(u"loading");
    page->AddFrame(frame);
    auto clicked = AddWhatTheStepClicks(*page, step);
    frm.LbLog->setText("before");
    TTimer* timer = frm.StepTimer(step);
    timer->SetEnabled(true);

    for (int tick = 0; tick < 5; ++tick) {
        if (tick == 3)
            page->SetReadyState(u"complete");  // the frame is still loading
        timer->Tick();
    }
    EXPECT_EQ(clicked->Calls(MemCall::click), 0);
    EXPECT_EQ(Log(), "before");
    EXPECT_EQ(EnabledTimers().size(), 1);
    EXPECT_TRUE(timer->Enabled());

    frame->SetReadyState(u"complete");
    timer->Tick();
    EXPECT_EQ(clicked->Calls(MemCall::click), 1);
    EXPECT_EQ(Log(), LineAfterClick(step));
    EXPECT_FALSE(timer->Enabled());
}

TEST_P(StepFrameTest, AStopInsideTheClickIsFinal)
{
    const int step = GetParam();
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    auto clicked = AddWhatTheStepClicks(*page, step);
    clicked->OnClick = [&] { frm.SbStopClick(); };  // a page message that stops the run

    Fire(step);
    EXPECT_EQ(clicked->Calls(MemCall::click), 1);
    EXPECT_EQ(Log(), LineAfterClick(step)) << "the step still finishes its tick";
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_EQ(frm.WaitTicks, 0);
    EXPECT_TRUE(Messages.isEmpty());
    if (step == 5) {
        EXPECT_EQ(frm.LbCourse->text(), Q("课程A"));
    }
}

TEST_P(StepFrameTest, AFailingClickHaltsTheRun)
{
    const int step = GetParam();
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    AddWhatTheStepClicks(*page, step)->FailOn(MemCall::click, E_FAIL);
    frm.LbLog->setText("before");
    frm.StudyCountdown = 7;

    Fire(step);
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_TRUE(frm.RunActive());
    EXPECT_TRUE(EnabledTimers().isEmpty());
    // Only step 8 shows its line before it acts.
    EXPECT_EQ(Log(), step == 8 ? LineAfterClick(8) : "before");
    EXPECT_EQ(frm.StudyCountdown, 7);
    if (step == 5) {
        EXPECT_EQ(frm.CourseMinutes, 10) << "written before the click";
    }
}

// A page message stops the run inside the click, and the page is lost
// after it: the stop stays final, with no box.
TEST_P(StepFrameTest, AStopInsideAClickThatLosesItsPageStaysFinal)
{
    const int step = GetParam();
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    auto clicked = AddWhatTheStepClicks(*page, step);
    clicked->OnClick = [&] {
        frm.SbStopClick();
        throw OleSysError(RPC_E_DISCONNECTED);
    };

    Fire(step);
    EXPECT_EQ(clicked->Calls(MemCall::click), 1);
    EXPECT_EQ(Log(), LineAfterClick(step)) << "the step still finishes as after its click";
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, StepFrameTest, ::testing::Range(2, 9),
                         [](const auto& info) { return "Step" + std::to_string(info.param); });

// Step 1 reads the course page on every tick: a reading whose page was lost
// ends the tick quietly, the countdown where it was.
TEST_F(StepsTest, AStudyWatchTickThatLosesItsPageEndsWithoutABox)
{
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    auto tip = page->AddElement(u"div")->Id(u"divTotalTimeTip")->Text(u"本次已学总时间：12分钟");
    frm.StudyCountdown = 100;
    frm.TmrStudy->SetEnabled(true);
    for (HRESULT lost : {RPC_E_TIMEOUT, RPC_E_DISCONNECTED}) {
        tip->FailOn(MemCall::innerText, lost);
        frm.TmrStudy->Tick();
        EXPECT_EQ(frm.StudyCountdown, 100);
        EXPECT_EQ(EnabledTimers(), QStringList{"TmrStudy"});
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

    // Any other failure is still shown.
    tip->FailOn(MemCall::innerText, E_FAIL);
    frm.TmrStudy->Tick();
    EXPECT_EQ(Errors.size(), 1);

    tip->FailOn(MemCall::innerText, S_OK);
    frm.TmrStudy->Tick();
    EXPECT_EQ(frm.LbThisTime->text(), "12");
    EXPECT_EQ(frm.StudyCountdown, 179);
}
