// Step 5: the course table, the choice of a course, the login branch and the
// end of the run.

#include "StepsTestSupport.h"

namespace {

using Rows = std::vector<std::vector<std::u16string>>;

const std::vector<std::u16string> Header = {u"课程名称", u"要求学时", u"已学学时"};

// A task list: four tables before the course table, then a link per name.
std::shared_ptr<MemDocument> TaskList(const Rows& rows, const std::vector<std::u16string>& links)
{
    auto page = MemDocument::New();
    for (int i = 0; i < 4; ++i)
        page->AddTable({{u"布局"}});
    page->AddTable(rows);
    for (const auto& link : links)
        page->AddLink(link);
    return page;
}

// The link of that text on the page.
std::shared_ptr<MemElement> LinkOf(const MemDocument& page, const std::u16string& text)
{
    for (const auto& entry : page.All()->Entries())
        if (auto link = std::dynamic_pointer_cast<MemElement>(entry.object))
            if (link->Tag() == u"a" && link->VisibleText() == text)
                return link;
    return nullptr;
}

struct MinutesCase {
    const char* name;
    std::u16string cell;  // the course row's minutes cell
    bool chosen;
    const char* shown;  // LbAllTime
    int32_t minutes;    // CourseMinutes
};

void PrintTo(const MinutesCase& c, std::ostream* os)
{
    *os << c.name;
}

class MinutesTest : public StepsTest, public ::testing::WithParamInterface<MinutesCase> {};

} // namespace

TEST_P(MinutesTest, ChoosesACourseOnlyBelowTheTarget)
{
    const auto& c = GetParam();
    TMainFrm& frm = Started(60);
    auto page = Show(TaskList({Header, {u"课程A", u"60分钟", c.cell}}, {u"课程A"}));
    frm.CourseMinutes = 1234;
    frm.LbLog->setText("before");

    Fire(5);
    if (c.chosen) {
        EXPECT_EQ(LinkOf(*page, u"课程A")->Calls(MemCall::click), 1);
        EXPECT_EQ(frm.CourseMinutes, c.minutes);
        EXPECT_EQ(frm.LbAllTime->text(), Q(c.shown));
        EXPECT_EQ(frm.LbCourse->text(), Q("课程A"));
        EXPECT_EQ(Log(), Q("正在加载学习课程 ..."));
        EXPECT_TRUE(WaitsFor(6));
        EXPECT_TRUE(Messages.isEmpty());
    } else {
        EXPECT_EQ(LinkOf(*page, u"课程A")->Calls(MemCall::click), 0);
        EXPECT_EQ(frm.CourseMinutes, 1234);
        EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
        EXPECT_EQ(Log(), "before");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinutesTest,
    ::testing::Values(MinutesCase{"Plain", u"25分钟", true, "25", 25},
                      MinutesCase{"BlanksAnywhere", u" 2 5 分 钟 ", true, "25", 25},
                      MinutesCase{"LeadingZero", u"025分钟", true, "025", 25},
                      MinutesCase{"NoUnit", u"25", true, "25", 25},
                      MinutesCase{"UnitTwice", u"分钟25分钟", true, "25", 25},
                      MinutesCase{"OneBelowTarget", u"59分钟", true, "59", 59},
                      MinutesCase{"Negative", u"-5分钟", true, "-5", -5},
                      MinutesCase{"AtTarget", u"60分钟", false, "", 0},
                      MinutesCase{"DecimalPoint", u"25.5分钟", false, "", 0},
                      MinutesCase{"OtherCharacter", u"约25分钟", false, "", 0},
                      MinutesCase{"Empty", u"", false, "", 0},
                      MinutesCase{"UnitOnly", u"分钟", false, "", 0},
                      MinutesCase{"BeyondThirtyTwoBits", u"4294967321分钟", false, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

enum class Outcome { Login, Stop, Chosen };

struct TableCase {
    const char* name;
    std::function<std::shared_ptr<MemDocument>()> page;
    Outcome outcome;
    std::u16string course;  // the course chosen
};

void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

class CourseTableTest : public StepsTest, public ::testing::WithParamInterface<TableCase> {};

} // namespace

TEST_P(CourseTableTest, TakesTheWayTheTableShows)
{
    const auto& c = GetParam();
    TMainFrm& frm = Started(60);
    auto page = Show(c.page());
    frm.LbLog->setText("before");

    Fire(5);
    EXPECT_TRUE(Errors.isEmpty());
    switch (c.outcome) {
    case Outcome::Login:
        EXPECT_EQ(Log(), Q("正在查找登录信息 ..."));
        EXPECT_TRUE(WaitsFor(7));
        EXPECT_TRUE(Messages.isEmpty());
        break;
    case Outcome::Stop:
        EXPECT_EQ(Log(), "before");
        EXPECT_FALSE(frm.RunActive());
        EXPECT_TRUE(EnabledTimers().isEmpty());
        EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
        break;
    case Outcome::Chosen:
        EXPECT_EQ(frm.LbCourse->text(), QString::fromStdU16String(c.course));
        EXPECT_TRUE(WaitsFor(6));
        break;
    }
    // Only the chosen course's link is clicked.
    for (const auto& entry : page->All()->Entries()) {
        auto link = std::dynamic_pointer_cast<MemElement>(entry.object);
        if (link && link->Tag() == u"a") {
            EXPECT_EQ(link->Calls(MemCall::click), c.outcome == Outcome::Chosen && link == LinkOf(*page, c.course))
                << QString::fromStdU16String(link->VisibleText()).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CourseTableTest,
    ::testing::Values(
        TableCase{"FourTablesOnly",
                  [] {
                      auto page = MemDocument::New();
                      for (int i = 0; i < 4; ++i)
                          page->AddTable({Header, {u"课程A", u"", u"1分钟"}});
                      page->AddLink(u"课程A");
                      return page;
                  },
                  Outcome::Login, {}},
        TableCase{"TableWithoutRows", [] { return TaskList({}, {}); }, Outcome::Login, {}},
        TableCase{"HeaderOfTwoCells",
                  [] { return TaskList({{u"课程名称", u"已学学时"}, {u"课程A", u"", u"1分钟"}}, {u"课程A"}); },
                  Outcome::Login, {}},
        TableCase{"HeaderWithoutMarker",
                  [] { return TaskList({{u"课程名称", u"要求学时", u"学时"}, {u"课程A", u"", u"1分钟"}}, {u"课程A"}); },
                  Outcome::Stop, {}},
        TableCase{"MarkerSplitByABlank",
                  [] { return TaskList({{u"课程名称", u"", u"已学 学时"}, {u"课程A", u"", u"1分钟"}}, {u"课程A"}); },
                  Outcome::Stop, {}},
        TableCase{"MarkerAmongOtherWords",
                  [] { return TaskList({{u"课程名称", u"", u"已学学时(分钟)"}, {u"课程A", u"", u"1分钟"}}, {u"课程A"}); },
                  Outcome::Chosen, u"课程A"},
        TableCase{"HeaderOnly", [] { return TaskList({Header}, {}); }, Outcome::Stop, {}},
        TableCase{"NoCourseBelowTheTarget",
                  [] { return TaskList({Header, {u"课程A", u"", u"60分钟"}, {u"课程B", u"", u"99分钟"}}, {u"课程A", u"课程B"}); },
                  Outcome::Stop, {}},
        TableCase{"BelowTheTargetButNoLink",
                  [] { return TaskList({Header, {u"课程A", u"", u"1分钟"}}, {u"课程B"}); }, Outcome::Stop, {}},
        TableCase{"FirstCourseWithoutLink",
                  [] { return TaskList({Header, {u"课程A", u"", u"1分钟"}, {u"课程B", u"", u"2分钟"}}, {u"课程B"}); },
                  Outcome::Chosen, u"课程B"},
        TableCase{"FirstCourseDone",
                  [] { return TaskList({Header, {u"课程A", u"", u"60分钟"}, {u"课程B", u"", u"2分钟"}}, {u"课程A", u"课程B"}); },
                  Outcome::Chosen, u"课程B"},
        TableCase{"RowsTooShortArePassedOver",
                  [] {
                      return TaskList({Header, {u"课程A", u"1分钟"}, {u"课程B"}, {}, {u"课程C", u"", u"2分钟"}},
                                      {u"课程A", u"课程B", u"课程C"});
                  },
                  Outcome::Chosen, u"课程C"},
        TableCase{"EmptyNameIsPassedOver",
                  [] { return TaskList({Header, {u"", u"", u"1分钟"}, {u"课程B", u"", u"2分钟"}}, {u"课程B"}); },
                  Outcome::Chosen, u"课程B"},
        TableCase{"CourseTableInAFrame",
                  [] {
                      auto page = MemDocument::New();
                      page->AddTable({{u"布局"}});
                      auto frame = MemDocument::New();
                      for (int i = 0; i < 3; ++i)
                          frame->AddTable({{u"布局"}});
                      frame->AddTable({Header, {u"课程A", u"", u"1分钟"}});
                      page->AddFrame(frame);
                      page->AddLink(u"课程A");
                      return page;
                  },
                  Outcome::Chosen, u"课程A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepsTest, CourseNamesMatchLinksWhateverTheCaseOfAToZ)
{
    TMainFrm& frm = Started(60);
    auto page = Show(TaskList({Header, {u"Java基础", u"", u"1分钟"}}, {u"JAVA基础（第二版）"}));

    Fire(5);
    EXPECT_EQ(LinkOf(*page, u"JAVA基础（第二版）")->Calls(MemCall::click), 1);
    EXPECT_EQ(frm.LbCourse->text(), Q("Java基础")) << "the cell's own case";
}

TEST_F(StepsTest, CourseChoiceWritesAroundTheClickInItsOrder)
{
    TMainFrm& frm = Started(60);
    auto page = Show(TaskList({Header, {u"课程A", u"", u"025 分钟"}}, {u"课程A"}));
    frm.LbLog->setText("before");
    int32_t minutesAtClick = 0;
    QString lineAtClick;
    QString courseAtClick;
    std::shared_ptr<IHTMLTable> table;
    GetTableByIndex(page, 4, table);
    auto cell = std::dynamic_pointer_cast<MemTable>(table)->Row(1)->Cell(0);
    LinkOf(*page, u"课程A")->OnClick = [&] {
        minutesAtClick = frm.CourseMinutes;
        lineAtClick = Log();
        courseAtClick = frm.LbCourse->text();
        cell->Text(u"课程A（学习中）");  // the page changes under the click
    };

    Fire(5);
    EXPECT_EQ(minutesAtClick, 25);
    EXPECT_EQ(lineAtClick, "before");
    EXPECT_EQ(courseAtClick, "--");
    EXPECT_EQ(Log(), Q("正在加载学习课程 ..."));
    EXPECT_EQ(frm.LbCourse->text(), Q("课程A（学习中）")) << "read again after the click";
    EXPECT_EQ(frm.LbAllTime->text(), "025");
}

TEST_F(StepsTest, TheRunEndsBeforeTheCongratulationIsShown)
{
    TMainFrm& frm = Started(60);
    Show(TaskList({Header, {u"课程A", u"", u"60分钟"}}, {u"课程A"}));
    bool activeAtBox = true;
    QStringList timersAtBox{"unknown"};
    SetMessageBoxRecorder([&](const QString& text) {
        Messages << text;
        activeAtBox = frm.RunActive();
        timersAtBox = EnabledTimers();
    });

    Fire(5);
    EXPECT_EQ(Messages, QStringList{Q("恭喜你，所有课程已学完指定时间！")});
    EXPECT_FALSE(activeAtBox);
    EXPECT_TRUE(timersAtBox.isEmpty());
    EXPECT_TRUE(BarUnlocked());
}
