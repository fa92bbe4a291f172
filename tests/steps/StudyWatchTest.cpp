// Step 1: the reading of the course page's study time, the countdown, and the
// end of a course.

#include <QPointer>

#include "PopupBrowser.h"
#include "StepsTestSupport.h"

namespace {

class StudyWatchTest : public StepsTest {
protected:
    // A run whose course is being watched: step 1 enabled with the countdown.
    TMainFrm& Watching(int32_t countdown, int32_t pageMinutes, int32_t courseMinutes = 0, int target = 60)
    {
        TMainFrm& frm = Started(target);
        frm.StudyCountdown = countdown;
        frm.PageMinutes = pageMinutes;
        frm.CourseMinutes = courseMinutes;
        frm.LbThisTime->setText("7");
        frm.LbLog->setText(Q("课程学习中 ..."));
        frm.TmrStudy->SetEnabled(true);
        return frm;
    }

    // Shows a course page whose time tip reads `tip`; gives back the tip.
    std::shared_ptr<MemElement> ShowCoursePage(const std::u16string& tip)
    {
        auto page = Show(MemDocument::New());
        page->AddElement(u"input")->Id(u"btnEnd");
        return page->AddElement(u"div")->Id(u"divTotalTimeTip")->Text(tip);
    }

    void Tick() { frm_->TmrStudy->Tick(); }

    // The course ended on this tick and step 2 follows after the wait.
    bool Ended() const
    {
        return !frm_->TmrStudy->Enabled() && Log() == Q("正在结束当前课程 ...") && WaitsFor(2);
    }

    // A page opens a new window: the popup browser on the second tab, which
    // is shown, or the user goes back to the first tab.
    TBrowserControl* OpenPopup(std::shared_ptr<IDispatch> doc, bool shown)
    {
        TBrowserControl* popup = nullptr;
        bool cancel = true;
        frm_->WB1NewWindow2(popup, cancel);
        dynamic_cast<TFakeBrowser&>(*popup).Doc = std::move(doc);
        if (!shown)
            frm_->Pages->setCurrentWidget(frm_->Page1);
        return popup;
    }

    // A popup page that offers the course's end button.
    static std::shared_ptr<MemDocument> PopupWithEndButton(const std::u16string& readyState = u"complete")
    {
        auto page = MemDocument::New(readyState);
        page->AddElement(u"input")->Id(u"btnEnd");
        return page;
    }
};

struct ReadingCase {
    const char* name;
    std::u16string tip;
    const char* shown;  // LbThisTime
    int32_t reading;
};

void PrintTo(const ReadingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadingTest : public StudyWatchTest, public ::testing::WithParamInterface<ReadingCase> {};

} // namespace

TEST_P(ReadingTest, ShowsWhatIsLeftOfTheTipAndRestartsTheCountdownOnAnyChange)
{
    const auto& c = GetParam();
    // The same reading as before, one more (up) and one less (down).
    for (int32_t before : {c.reading, c.reading - 1, c.reading + 1}) {
        TMainFrm& frm = Watching(50, before);
        ShowCoursePage(c.tip);

        Tick();
        EXPECT_EQ(frm.LbThisTime->text(), Q(c.shown)) << before;
        EXPECT_EQ(frm.PageMinutes, c.reading) << before;
        const int32_t countdown = before == c.reading ? 49 : 179;
        EXPECT_EQ(frm.StudyCountdown, countdown) << before;
        EXPECT_EQ(frm.LbCount->text(), QString::number(countdown)) << before;
        EXPECT_TRUE(frm.TmrStudy->Enabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingTest,
    ::testing::Values(ReadingCase{"Plain", u"本次已学总时间：12分钟", "12", 12},
                      ReadingCase{"BlanksAnywhere", u" 本次 已学总时间 ： 1 2 分 钟 ", "12", 12},
                      ReadingCase{"NumberOnly", u"12", "12", 12},
                      ReadingCase{"AsciiColon", u"本次已学总时间:12分钟", ":12", 0},
                      ReadingCase{"DecimalPoint", u"本次已学总时间：12.5分钟", "12.5", 0},
                      ReadingCase{"NoNumber", u"本次已学总时间：分钟", "", 0},
                      ReadingCase{"Empty", u"", "", 0},
                      ReadingCase{"OtherWords", u"学习时间：12分钟", "学习时间12", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudyWatchTest, AnUnchangedReadingEndsTheCourseOnThe180thTick)
{
    TMainFrm& frm = Watching(180, 12);  // as step 6 leaves it
    ShowCoursePage(u"本次已学总时间：12分钟");
    QStringList counts;
    for (int tick = 1; tick < 180; ++tick) {
        Tick();
        counts << frm.LbCount->text();
        ASSERT_TRUE(frm.TmrStudy->Enabled()) << tick;
    }
    EXPECT_EQ(counts.first(), "179");
    EXPECT_EQ(counts.last(), "1");
    Tick();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(frm.LbCount->text(), "1") << "the wait writes it next";
}

TEST_F(StudyWatchTest, ReachingTheTargetEndsTheCourseEvenOnAChange)
{
    TMainFrm& frm = Watching(180, 38, 20, 60);
    auto tip = ShowCoursePage(u"本次已学总时间：39分钟");
    Tick();
    EXPECT_EQ(frm.StudyCountdown, 179) << "one minute short";

    tip->Text(u"本次已学总时间：40分钟");
    Tick();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(frm.PageMinutes, 40);
    EXPECT_EQ(frm.LbThisTime->text(), "40");
}

TEST_F(StudyWatchTest, AReadingAtTheTopOfTheRangeStillReachesTheTarget)
{
    TMainFrm& frm = Watching(180, 0, 5, 60);
    ShowCoursePage(u"2147483647");
    Tick();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(frm.PageMinutes, 2147483647);
}

TEST_F(StudyWatchTest, ACompletePageWithoutTheTimeTipEndsTheCourse)
{
    TMainFrm& frm = Watching(180, 12);
    Show(MemDocument::New())->AddElement(u"div")->Id(u"divOther")->Text(u"本次已学总时间：13分钟");
    Tick();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(frm.LbThisTime->text(), "7");
    EXPECT_EQ(frm.PageMinutes, 12);
}

TEST_F(StudyWatchTest, WithoutACompleteHtmlPageTheCountdownRunsOnUnread)
{
    const std::function<void()> pages[] = {
        [this] { web_->Doc = nullptr; },
        [this] { web_->Doc = MemObject::New(); },
        [this] {
            ShowCoursePage(u"本次已学总时间：13分钟");
            std::dynamic_pointer_cast<MemDocument>(web_->Doc)->SetReadyState(u"interactive");
        },
        // Complete itself, with a frame still loading.
        [this] {
            ShowCoursePage(u"本次已学总时间：13分钟");
            std::dynamic_pointer_cast<MemDocument>(web_->Doc)->AddFrame(MemDocument::New(u"loading"));
        },
    };
    for (size_t i = 0; i < std::size(pages); ++i) {
        TMainFrm& frm = Watching(2, 12);
        pages[i]();
        Tick();
        EXPECT_EQ(frm.LbCount->text(), "1") << i;
        EXPECT_EQ(frm.LbThisTime->text(), "7") << i;
        EXPECT_EQ(frm.PageMinutes, 12) << i;
        Tick();
        EXPECT_TRUE(Ended()) << i;
        EXPECT_TRUE(Errors.isEmpty());
    }
}

TEST_F(StudyWatchTest, AFailingReadEndsTheTickBeforeTheCountdown)
{
    TMainFrm& frm = Watching(50, 12);
    ShowCoursePage(u"本次已学总时间：13分钟")->FailOn(MemCall::innerText, E_FAIL);
    Tick();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(frm.StudyCountdown, 50);
    EXPECT_TRUE(frm.TmrStudy->Enabled());
}

TEST_F(StudyWatchTest, TheShownPopupsEndButtonEndsTheCourseAndClosesThePopup)
{
    TMainFrm& frm = Watching(180, 12);
    ShowCoursePage(u"本次已学总时间：12分钟");
    OpenPopup(PopupWithEndButton(), true);
    Tick();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(PopupBrowser, nullptr);
    EXPECT_EQ(frm.Pages->currentWidget(), frm.Page1);
}

TEST_F(StudyWatchTest, ThePopupsEndButtonYieldsToAChangedReading)
{
    TMainFrm& frm = Watching(180, 12);
    ShowCoursePage(u"本次已学总时间：13分钟");
    OpenPopup(PopupWithEndButton(), true);
    Tick();
    EXPECT_EQ(frm.StudyCountdown, 179);
    EXPECT_NE(PopupBrowser, nullptr);
}

TEST_F(StudyWatchTest, APopupIsOnlyExaminedWhileItsTabIsShownAndComplete)
{
    const std::function<std::shared_ptr<IDispatch>()> popups[] = {
        [] { return nullptr; },
        [] { return MemObject::New(); },
        [] { return PopupWithEndButton(u"loading"); },
        [] {
            auto page = PopupWithEndButton();
            page->AddFrame(MemDocument::New(u"interactive"));
            return page;
        },
    };
    for (size_t i = 0; i < std::size(popups); ++i) {
        TMainFrm& frm = Watching(180, 12);
        ShowCoursePage(u"本次已学总时间：12分钟");
        OpenPopup(popups[i](), true);
        Tick();
        EXPECT_EQ(frm.StudyCountdown, 179) << i;
        EXPECT_TRUE(Errors.isEmpty()) << i;
    }

    // The first tab shown: the popup's page is not looked at, and the popup
    // stays when the course ends.
    TMainFrm& frm = Watching(2, 12);
    ShowCoursePage(u"本次已学总时间：12分钟");
    auto popupPage = PopupWithEndButton();
    TBrowserControl* popup = OpenPopup(popupPage, false);
    Tick();
    EXPECT_EQ(frm.StudyCountdown, 1);
    Tick();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(popupPage->Calls(MemCall::readyState), 0);
    EXPECT_EQ(PopupBrowser, popup);
}

TEST_F(StudyWatchTest, APopupThatGoesAwayDuringItsTestCountsAsOneWithoutTheEndButton)
{
    // What happens while step 1 looks up the end button on the popup's page:
    // the course window closes itself, or a new window replaces it. The
    // look-up then fails, as a call on a page that is gone does, or it had
    // its answer just before the page went.
    struct Case {
        const char* name;
        std::function<void(TMainFrm& frm, TBrowserControl* popup)> goAway;
        bool freed;
    };
    const Case cases[] = {
        {"closed and freed",
         [](TMainFrm& frm, TBrowserControl* popup) {
             frm.ApplicationEvents1Message(popup);
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         true},
        {"closed, not yet freed", [](TMainFrm& frm, TBrowserControl* popup) { frm.ApplicationEvents1Message(popup); },
         false},
        {"replaced by a new window",
         [](TMainFrm& frm, TBrowserControl*) {
             TBrowserControl* next = nullptr;
             bool cancel = true;
             frm.WB1NewWindow2(next, cancel);
         },
         false},
    };
    for (const Case& c : cases) {
        for (const bool fails : {true, false}) {
            const std::string name = std::string(c.name) + (fails ? ", the call failing" : ", the call answered");
            Errors.clear();
            TMainFrm& frm = Watching(180, 12);
            ShowCoursePage(u"本次已学总时间：12分钟");
            auto page = MemDocument::New();
            auto endButton = page->AddElement(u"input")->Id(u"btnEnd");
            TBrowserControl* popup = OpenPopup(page, true);
            const QPointer<TBrowserControl> watched = popup;
            page->AnswerGetElementById = [&](const std::u16string&) {
                c.goAway(frm, popup);
                if (fails)
                    throw OleSysError(RPC_E_DISCONNECTED);
                return Variant::FromObject(endButton);
            };

            Tick();
            EXPECT_TRUE(Errors.isEmpty()) << name << ": " << Errors.join(' ').toStdString();
            EXPECT_EQ(frm.StudyCountdown, 179) << name << ": the countdown goes on";
            EXPECT_EQ(frm.LbCount->text(), "179") << name;
            EXPECT_TRUE(frm.TmrStudy->Enabled()) << name;
            EXPECT_NE(PopupBrowser, popup) << name;
            EXPECT_EQ(watched.isNull(), c.freed) << name;
        }
    }
}

TEST_F(StudyWatchTest, AFailingCallOnAPopupThatStaysIsStillReported)
{
    TMainFrm& frm = Watching(180, 12);
    ShowCoursePage(u"本次已学总时间：12分钟");
    auto page = PopupWithEndButton();
    TBrowserControl* popup = OpenPopup(page, true);
    // The user goes to the first tab meanwhile; the popup stays. (A popup
    // that stays but lost its renderer is the browser's to load again: no
    // box for that, see StepFrameTest.)
    page->AnswerGetElementById = [&](const std::u16string&) -> Variant {
        frm.Pages->setCurrentWidget(frm.Page1);
        throw OleSysError(E_ACCESSDENIED);
    };
    Tick();
    EXPECT_EQ(Errors, QStringList{"Access is denied"});
    EXPECT_EQ(frm.StudyCountdown, 180) << "the tick ended before the countdown";
    EXPECT_EQ(PopupBrowser, popup);

    // A failure of its completeness test.
    Errors.clear();
    page->AnswerGetElementById = nullptr;
    page->FailOn(MemCall::readyState, E_FAIL);
    frm.Pages->setCurrentWidget(frm.Page2);
    Tick();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(frm.StudyCountdown, 180);
}
