// Whole runs on the in-memory platform: from Start on the start page through
// the login, the courses and their ends to the congratulation, and the runs
// that the login holds up or stops.

#include "StepsTestSupport.h"

using WholeRunTest = StepsTest;

namespace {

const QString PlanPage = QString::fromUtf8(PlatformRootUrl) + "NetWorkIndex/MainSelectPlan.aspx";

} // namespace

TEST_F(WholeRunTest, LogsInStudiesEveryCourseBelowTheTargetAndCongratulates)
{
    Site.Courses = {
        {u"课程A", 0},
        {u"课程B", 3},
        {u"课程C", 10},                 // done before
        {u"课程D", 0, u"约25分钟"},      // minutes that are no number count as done
        {u"课程E", 0, {}, false},        // below the target, but no link on the page
    };
    TMainFrm& frm = OpenOnPlatform(5);
    frm.SbRunClick();
    RunFor(3000);

    EXPECT_EQ(Site.Events, (QStringList{"login zhang", "start 课程A", "end 课程A 5", "start 课程B", "end 课程B 2"}));
    EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(BarUnlocked());
    EXPECT_TRUE(EnabledTimers().isEmpty());

    const QStringList cycle = {Q("正在结束当前课程 ..."), Q("正在更新学习列表 ..."), Q("正在打开学习课程 ..."),
                               Q("正在选择学习课程 ...")};
    const QStringList course = {Q("正在加载学习课程 ..."), Q("课程学习中 ...")};
    const QStringList login = {Q("正在查找登录信息 ..."), Q("正在检查登录入口 ..."), Q("自动登录中 ..."),
                               Q("正在打开学习课程 ..."), Q("正在选择学习课程 ...")};
    EXPECT_EQ(Lines, cycle + login + course + cycle + course + cycle);

    // The confirmed login goes on to step 3 without a wait.
    const qsizetype confirmed = Fired.lastIndexOf("TmrStudyCenter");
    ASSERT_GE(confirmed, 0);
    EXPECT_EQ(Fired.value(confirmed + 1), "TmrUpList");
    EXPECT_TRUE(web_->Urls.contains(PlanPage));

    EXPECT_EQ(frm.LbName->text(), "zhang");
    EXPECT_EQ(frm.LbCourse->text(), Q("课程B"));
    EXPECT_EQ(frm.LbAllTime->text(), "3");
    EXPECT_EQ(frm.LbThisTime->text(), "2");
    EXPECT_EQ(frm.CourseMinutes, 3);
    EXPECT_EQ(frm.PageMinutes, 2);
}

TEST_F(WholeRunTest, LogsAnotherUserOutFirst)
{
    Site.AddUser(u"li", u"li-pw");
    Site.LoggedIn = u"li";
    Site.Courses = {{u"课程A", 0}};
    TMainFrm& frm = OpenOnPlatform(5);
    frm.SbRunClick();
    RunFor(3000);

    EXPECT_EQ(Site.Events, (QStringList{"logout li", "login zhang", "start 课程A", "end 课程A 5"}));
    EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
    EXPECT_EQ(frm.LbName->text(), "zhang");
}

TEST_F(WholeRunTest, ARefusedLoginThatRaisesAPageMessageStopsTheRunForGood)
{
    Site.Courses = {{u"课程A", 0}};
    TMainFrm& frm = OpenOnPlatform(5);
    frm.EdPwd->setText("wrong");
    QStringList pageMessages;
    Site.OnPageMessage = [&](const std::u16string& text) {
        pageMessages << QString::fromStdU16String(text);
        frm.SbStopClick();
    };
    frm.SbRunClick();
    RunFor(3000);

    EXPECT_EQ(pageMessages, QStringList{Q("密码错误！")});
    EXPECT_TRUE(Site.Events.isEmpty());
    EXPECT_EQ(Lines.last(), Q("自动登录中 ..."));
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(WholeRunTest, ALoginFormWithoutItsButtonKeepsReopeningTheStartPage)
{
    Site.LoginButton = false;
    TMainFrm& frm = OpenOnPlatform(5);
    frm.SbRunClick();
    RunFor(200);

    EXPECT_TRUE(frm.RunActive()) << "no limit on the attempts";
    EXPECT_TRUE(Site.Events.isEmpty());
    EXPECT_FALSE(Lines.contains(Q("自动登录中 ...")));
    // Step 7 finds no login box; step 8 no login form, again and again.
    EXPECT_EQ(Lines.mid(Lines.size() - 2), (QStringList{Q("正在检查登录入口 ..."), Q("正在加载登录页面 ...")}));
    const QStringList tail = Fired.mid(Fired.indexOf("TmrLogin"));
    EXPECT_EQ(tail.count("TmrLogin") + tail.count("TmrWait"), tail.size());
    EXPECT_GE(tail.count("TmrLogin"), 5);
    EXPECT_GE(web_->Urls.count(QString::fromUtf8(PlatformRootUrl)), 5);
}

// A busy platform answers every click too late, or its renderer goes under
// each one: every click still took effect, so each is made once and the run
// goes on from what the page shows.
TEST_F(WholeRunTest, ClicksAnsweredTooLateAreNeverMadeAgain)
{
    for (HRESULT late : {RPC_E_TIMEOUT, RPC_E_DISCONNECTED}) {
        SCOPED_TRACE(late == RPC_E_TIMEOUT ? "timeout" : "disconnected");
        Afresh();
        Site.AddUser(u"li", u"li-pw");
        Site.LoggedIn = u"li";
        Site.Courses = {{u"课程A", 0}, {u"课程B", 3}};
        Site.LateAnswer = late;
        TMainFrm& frm = OpenOnPlatform(5);
        frm.SbRunClick();
        RunFor(3000);

        EXPECT_EQ(Site.Events, (QStringList{"logout li", "login zhang", "start 课程A", "end 课程A 5", "start 课程B",
                                            "end 课程B 2"}));
        EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_FALSE(Lines.contains(Q("正在加载登录页面 ..."))) << Lines.join('\n').toStdString();
    }
}
