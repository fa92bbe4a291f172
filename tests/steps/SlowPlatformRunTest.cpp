// Whole runs on a loaded platform: it carries every click and every address
// out at once but answers late, later than the login's round of steps 8 and
// 7 takes. Meanwhile the browser still shows the page the action was made
// on. The run must wait for the answer: log in once, start each course once
// a visit, and end with the congratulation.

#include <tuple>

#include "StepsTestSupport.h"

namespace {

// Who is logged in when the run starts: nobody, or another user.
enum class AtStart { Nobody, OtherUser };

using TSlowRun = std::tuple<int, AtStart>;

class SlowPlatformRunTest : public StepsTest, public ::testing::WithParamInterface<TSlowRun> {};

std::string RowName(const ::testing::TestParamInfo<TSlowRun>& info)
{
    const auto& [answerTicks, atStart] = info.param;
    return "AnswerIn" + std::to_string(answerTicks) + (atStart == AtStart::Nobody ? "Nobody" : "OtherUser");
}

} // namespace

TEST_P(SlowPlatformRunTest, WaitsForEveryAnswerAndActsOnce)
{
    const auto& [answerTicks, atStart] = GetParam();
    QStringList events;
    if (atStart == AtStart::OtherUser) {
        Site.AddUser(u"li", u"li-pw");
        Site.LoggedIn = u"li";
        events << "logout li";
    }
    events << "login zhang"
           << "start 课程A"
           << "end 课程A"
           << "start 课程B"
           << "end 课程B";
    Site.Courses = {{u"课程A", 0}, {u"课程B", 3}};
    Site.AnswerTicks = answerTicks;
    TMainFrm& frm = OpenOnPlatform(5);
    frm.SbRunClick();
    RunFor(3000);

    ASSERT_FALSE(frm.RunActive()) << "still running after 3000 ticks; first events: "
                                  << Site.Events.mid(0, 8).join(" | ").toStdString() << " ("
                                  << Site.Events.size() << " in all)";
    // A visit goes on while its pages are on their way: how long it lasted
    // depends on the delay, and only the target matters.
    QStringList seen = Site.Events;
    for (QString& event : seen)
        if (event.startsWith("end "))
            event = event.section(' ', 0, 1);
    EXPECT_EQ(seen, events);
    for (const TMemCourse& course : Site.Courses)
        EXPECT_GE(course.Minutes, 5);
    EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_TRUE(EnabledTimers().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Runs, SlowPlatformRunTest,
                         ::testing::Combine(::testing::Values(9, 12, 30),
                                            ::testing::Values(AtStart::Nobody, AtStart::OtherUser)),
                         RowName);
