// Steps 2, 3, 4 and 6: one look-up, at most one click, the progress line and
// the next step.

#include "StepsTestSupport.h"

namespace {

// One row of the test: the step, how to plant its element, the line expected with and without it,
// and the step that must follow the wait.
struct NavigationCase {
    const char* name;
    int step;
    // Adds the element the step looks for (`real`) or one that must not be
    // taken for it.
    std::function<std::shared_ptr<MemElement>(MemDocument& page, bool real)> add;
    const char* foundLine;
    const char* missingLine;
    int next;
};

void PrintTo(const NavigationCase& c, std::ostream* os)
{
    *os << c.name;
}

// The decoy is an input whose id is "btnOther".
std::shared_ptr<MemElement> Button(MemDocument& page, const char16_t* id, bool real)
{
    return page.AddElement(u"input")->Id(real ? id : u"btnOther");
}

std::shared_ptr<MemElement> Link(MemDocument& page, const std::u16string& text, bool real)
{
    // A longer text only contains the link's text: not the link.
    return page.AddLink(real ? text : u"进入" + text);
}

// Each row of NavigationCase runs as its own test.
class NavigationTest : public StepsTest, public ::testing::WithParamInterface<NavigationCase> {};

} // namespace

TEST_P(NavigationTest, ClicksTheElementWhenItIsThereAndGoesOnEitherWay)
{
    const auto& c = GetParam();
    TMainFrm& frm = Started();
    // Both passes run on the same window: first with the real element, then with a decoy.
    for (bool real : {true, false}) {
        // The countdown is reset to 7 on each pass. Only step 6 changes it: to 180 after a click
        // and to 0 when its button is missing.
        frm.StudyCountdown = 7;
        auto page = Show(MemDocument::New());
        auto element = c.add(*page, real);

        Fire(c.step);
        EXPECT_EQ(element->Calls(MemCall::click), real ? 1 : 0) << real;
        EXPECT_EQ(Log(), Q(real ? c.foundLine : c.missingLine)) << real;
        EXPECT_TRUE(WaitsFor(c.next)) << real;
        EXPECT_EQ(frm.StudyCountdown, c.step == 6 ? (real ? 180 : 0) : 7) << real;
        // The wait timer is turned off so the second pass starts with no timer left over from the
        // first.
        frm.TmrWait->SetEnabled(false);
    }
}

// Each row's name becomes its test name through the last lambda.
INSTANTIATE_TEST_SUITE_P(
    Steps, NavigationTest,
    ::testing::Values(
        NavigationCase{"EndButton", 2, [](MemDocument& p, bool real) { return Button(p, u"btnEnd", real); },
                       "正在更新学习列表 ...", "正在更新学习列表 ...", 3},
        NavigationCase{"CourseStudyArea", 3, [](MemDocument& p, bool real) { return Link(p, u"课程学习区", real); },
                       "正在打开学习课程 ...", "正在打开学习课程 ...", 4},
        NavigationCase{"StudyTaskList", 4, [](MemDocument& p, bool real) { return Link(p, u"学习任务单", real); },
                       "正在选择学习课程 ...", "正在选择学习课程 ...", 5},
        NavigationCase{"StartButton", 6, [](MemDocument& p, bool real) { return Button(p, u"btnStart", real); },
                       "课程学习中 ...", "重新选择课程 ...", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The click records what the window holds at that moment. Seeing 7 and "before" shows that step 6
// clicks before it writes the countdown and the line.
TEST_F(StepsTest, StartButtonIsClickedBeforeTheCountdownIsSet)
{
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    auto start = page->AddElement(u"input")->Id(u"btnStart");
    frm.StudyCountdown = 7;
    frm.LbLog->setText("before");
    int countdownAtClick = 0;
    QString lineAtClick;
    start->OnClick = [&] {
        countdownAtClick = frm.StudyCountdown;
        lineAtClick = Log();
    };

    Fire(6);
    EXPECT_EQ(countdownAtClick, 7);
    EXPECT_EQ(lineAtClick, "before");
    EXPECT_EQ(frm.StudyCountdown, 180);
}
