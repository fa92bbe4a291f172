// Whole runs on a platform that misbehaves once: one click of the run fails
// without taking effect, or one visit of the study task list finds the page a
// busy server sends. The run must still study every course once and end with
// the congratulation; it must never stall, never log in twice, and start a
// course anew only where the platform never heard that its visit ended.

#include <tuple>

#include "StepsTestSupport.h"

namespace {

// The click of each step that acts on the platform, by the element's id or
// link text: steps 2, 3, 4, 5 (the first course's link), 6, 7 (the other
// user's exit button) and 8.
struct TClick {
    const char* name;
    std::u16string target;
};

const TClick Clicks[] = {
    {"EndButton", u"btnEnd"},  {"StudyArea", u"课程学习区"}, {"TaskList", u"学习任务单"},
    {"CourseLink", u"课程A"},  {"StartButton", u"btnStart"}, {"ExitButton", u"BtnExit"},
    {"LoginButton", u"BtnLogin_1"},
};

void PrintTo(const TClick& click, std::ostream* os)
{
    *os << click.name;
}

// Another user is logged in; two courses below the target of 5 minutes.
const QStringList UndisturbedEvents = {"logout li", "login zhang", "start 课程A", "end 课程A 5", "start 课程B",
                                       "end 课程B 2"};

class LostActionRunTest : public StepsTest {
protected:
    // A whole run from Start, with `disturb` setting the site up; false when
    // it did not end within the bound.
    bool RunWhole(const std::function<void(TMemPlatform&)>& disturb)
    {
        Afresh();
        Site.AddUser(u"li", u"li-pw");
        Site.LoggedIn = u"li";
        Site.Courses = {{u"课程A", 0}, {u"课程B", 3}};
        disturb(Site);
        TMainFrm& frm = OpenOnPlatform(5);
        frm.SbRunClick();
        RunFor(3000);
        return !frm.RunActive();
    }

    void ExpectCongratulatedWithoutError()
    {
        EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_TRUE(EnabledTimers().isEmpty());
    }
};

using TLostClick = std::tuple<TClick, Loss>;

class LostClickRunTest : public LostActionRunTest, public ::testing::WithParamInterface<TLostClick> {};

std::string RowName(const ::testing::TestParamInfo<TLostClick>& info)
{
    return std::string(std::get<0>(info.param).name) + NameOf(std::get<1>(info.param));
}

} // namespace

TEST_P(LostClickRunTest, TheRunStillStudiesEveryCourseOnce)
{
    const auto& [click, loss] = GetParam();
    ASSERT_TRUE(RunWhole([](TMemPlatform&) {}));
    const QStringList undisturbedLines = Lines;

    const bool ended = RunWhole([&](TMemPlatform& site) { site.FailingClicks[click.target] = ErrorOf(loss); });
    ASSERT_TRUE(ended) << "still running after 3000 ticks; last lines: "
                       << Lines.mid(Lines.size() - 4).join(" | ").toStdString();
    EXPECT_TRUE(Site.FailingClicks.empty()) << "the click was made";
    ExpectCongratulatedWithoutError();

    QStringList events = UndisturbedEvents;
    // The platform never heard of the end of the first visit: the course is
    // chosen again with its minutes as before, and studied anew.
    if (click.target == u"btnEnd" && loss != Loss::NotReached)
        events.insert(2, "start 课程A");
    EXPECT_EQ(Site.Events, events);

    // A click that never reached the page is simply made again: the run
    // goes as if nothing had happened.
    if (loss == Loss::NotReached) {
        EXPECT_EQ(Lines, undisturbedLines);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, LostClickRunTest,
                         ::testing::Combine(::testing::ValuesIn(Clicks),
                                            ::testing::Values(Loss::Late, Loss::RendererGone, Loss::NotReached)),
                         RowName);

// A loaded server answers one visit of the study task list with a page of
// its own: no course table, no login box, while the user is logged in.
TEST_F(LostActionRunTest, ABusyPageInPlaceOfTheTaskListIsGotOver)
{
    const bool ended = RunWhole([](TMemPlatform& site) { site.BusyTaskLists = 1; });
    ASSERT_TRUE(ended) << "still running after 3000 ticks; last lines: "
                       << Lines.mid(Lines.size() - 4).join(" | ").toStdString();
    ExpectCongratulatedWithoutError();
    EXPECT_EQ(Site.Events, UndisturbedEvents);
    // The way back: no course table, no login box, no login form; the start
    // page shows the user logged in, and step 7 takes the run on from there.
    EXPECT_EQ(Lines.count(Q("正在加载登录页面 ...")), 1);
}
