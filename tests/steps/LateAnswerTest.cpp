// A page call of steps 2 to 8 whose answer comes too late, whose page's
// renderer went under it, or that never reached the page. Before the step's
// action (its click, its navigation, or the login form from its first field
// to its submission) nothing reached the page: the step acts once the page
// answers again. Once the action was sent it may well have taken effect: it
// is never sent again, and the step hands over as it does after acting. (An
// action that certainly never reached the page is made again: the whole runs
// of LostActionRunTest show that.)

#include "StepsTestSupport.h"

namespace {

const QString StartPage = QString::fromUtf8(PlatformRootUrl);
const QString PlanPage = StartPage + "NetWorkIndex/MainSelectPlan.aspx";

// What the step meets on the page.
enum class Scene {
    EndButton,
    StudyArea,
    TaskList,
    Course,
    StartButton,
    OtherUser,
    OwnUser,
    LoginForm,    // the action counted from the first field
    LoginClick,   // the click that submits the filled-in form
    NoLoginForm,
};

// Where the late answer comes.
enum class Late { InLookUp, InAction, AfterAction };

// The page a step acts on and the ways to make it answer late.
struct TStage {
    // How often the step's action reached the page.
    std::function<int()> Actions;
    // The action reaches the page, then its answer is late or lost.
    std::function<void(Loss)> LateAction;
    // A call after the action fails so.
    std::function<void(Loss)> LateAfterAction;
    // What else must have reached the page.
    std::function<void()> ExpectAlsoDone = [] {};
};

// A click that takes effect and then fails as `loss` says.
void ClickAnsweredLate(const std::shared_ptr<MemElement>& elem, Loss loss)
{
    elem->OnClick = [error = ErrorOf(loss)] { std::rethrow_exception(error); };
}

TStage Clicking(const std::shared_ptr<MemElement>& elem)
{
    return {[elem] { return elem->Calls(MemCall::click); },
            [elem](Loss loss) { ClickAnsweredLate(elem, loss); }, {}};
}

TStage Navigating(TFakeBrowser& web, const QString& url)
{
    const qsizetype before = web.Urls.count(url);
    return {[&web, url, before] { return static_cast<int>(web.Urls.count(url) - before); },
            [&web](Loss loss) { web.NavigateFailure = loss == Loss::Late ? RPC_E_TIMEOUT : RPC_E_DISCONNECTED; }, {}};
}

TStage Build(Scene scene, MemDocument& page, TFakeBrowser& web)
{
    switch (scene) {
    case Scene::EndButton: return Clicking(page.AddElement(u"input")->Id(u"btnEnd"));
    case Scene::StudyArea: return Clicking(page.AddLink(u"课程学习区"));
    case Scene::TaskList: return Clicking(page.AddLink(u"学习任务单"));
    case Scene::Course: {
        for (int i = 0; i < 4; ++i)
            page.AddTable({{u"布局"}});
        const auto table = page.AddTable({{u"课程名称", u"要求学时", u"已学学时"}, {u"课程A", u"60分钟", u"10分钟"}});
        const auto link = page.AddLink(u"课程A");
        TStage stage = Clicking(link);
        // The course's name, read again after the click, is late.
        stage.LateAfterAction = [link, name = table->Row(1)->Cell(0)](Loss loss) {
            link->OnClick = [name, loss] { name->FailOn(MemCall::innerText, ErrorOf(loss)); };
        };
        return stage;
    }
    case Scene::StartButton: return Clicking(page.AddElement(u"input")->Id(u"btnStart"));
    case Scene::OtherUser:
    case Scene::OwnUser:
        page.AddElement(u"span")->Id(u"LblLoginName")->Text(scene == Scene::OwnUser ? u"zhang" : u"li");
        page.AddLink(u"进入学习")->Id(u"HlnkIn");
        if (scene == Scene::OwnUser) {
            page.AddElement(u"input")->Id(u"BtnExit");
            return Navigating(web, PlanPage);
        }
        return Clicking(page.AddElement(u"input")->Id(u"BtnExit"));
    case Scene::LoginForm:
    case Scene::LoginClick: {
        const auto name = page.AddElement(u"input")->Id(u"TxtName");
        const auto password = page.AddElement(u"input")->Id(u"TxtPw");
        const auto button = page.AddElement(u"input")->Id(u"BtnLogin_1");
        if (scene == Scene::LoginClick) {
            TStage stage = Clicking(button);
            stage.ExpectAlsoDone = [password] {
                EXPECT_EQ(password->Attribute(u"value").AsString(), u"pw-secret") << "filled in before the click";
            };
            return stage;
        }
        // The first field filled in is late.
        return {[name] { return name->Calls(MemCall::setAttribute); },
                [name](Loss loss) { name->FailOn(MemCall::setAttribute, ErrorOf(loss)); }, {}};
    }
    case Scene::NoLoginForm: return Navigating(web, StartPage);
    }
    return {};
}

struct LateAnswerCase {
    const char* name;
    int step;
    Scene scene;
    Late late;
    // After the action: the step that follows (through a wait, but for the
    // confirmed login's step 3) and the progress line.
    int next;
    const char* line;
};

void PrintTo(const LateAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const TimerNames[] = {"",          "TmrStudy", "TmrUpdate",      "TmrUpList", "TmrUpList2",
                                  "TmrSelCourse", "TmrBegin", "TmrStudyCenter", "TmrLogin"};

class LateAnswerTest : public StepsTest, public ::testing::WithParamInterface<LateAnswerCase> {};

} // namespace

TEST_P(LateAnswerTest, ActsOnceAndHandsOverOnceTheActionWasSent)
{
    const auto& c = GetParam();
    for (Loss loss : {Loss::Late, Loss::RendererGone, Loss::NotReached}) {
        // An action that never reached the page is made again (above).
        if (loss == Loss::NotReached && c.late == Late::InAction)
            continue;
        SCOPED_TRACE(NameOf(loss));
        TMainFrm& frm = Started();
        const auto page = Show(MemDocument::New());
        const TStage stage = Build(c.scene, *page, *web_);
        frm.LbLog->setText("before");
        TTimer* timer = frm.StepTimer(c.step);

        switch (c.late) {
        case Late::InLookUp:
            page->FailOn(MemCall::Invoke, ErrorOf(loss));
            page->FailOn(MemCall::all, ErrorOf(loss));
            Fire(c.step);
            EXPECT_EQ(EnabledTimers(), QStringList{TimerNames[c.step]}) << "the step looks again";
            EXPECT_EQ(stage.Actions(), 0);
            EXPECT_EQ(Log(), "before");
            page->FailOn(MemCall::Invoke, S_OK);
            page->FailOn(MemCall::all, S_OK);
            timer->Tick();
            break;
        case Late::InAction:
            stage.LateAction(loss);
            Fire(c.step);
            break;
        case Late::AfterAction:
            stage.LateAfterAction(loss);
            Fire(c.step);
            break;
        }

        EXPECT_EQ(stage.Actions(), 1);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_TRUE(frm.RunActive());
        EXPECT_EQ(Log(), c.line ? Q(c.line) : "before");
        if (c.scene == Scene::OwnUser) {
            EXPECT_EQ(EnabledTimers(), QStringList{"TmrUpList"}) << "no wait";
        } else {
            EXPECT_TRUE(WaitsFor(c.next)) << EnabledTimers().join(',').toStdString() << " " << frm.NextStep;
        }
        if (c.scene == Scene::Course) {
            EXPECT_EQ(frm.LbCourse->text(), Q("课程A"));
            EXPECT_EQ(frm.LbAllTime->text(), "10");
            EXPECT_EQ(frm.CourseMinutes, 10);
        }
        if (c.scene == Scene::StartButton) {
            EXPECT_EQ(frm.StudyCountdown, 180) << "the course counts as started";
        }
        stage.ExpectAlsoDone();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LateAnswerTest,
    ::testing::Values(
        LateAnswerCase{"EndButtonLookUp", 2, Scene::EndButton, Late::InLookUp, 3, "正在更新学习列表 ..."},
        LateAnswerCase{"EndButtonClick", 2, Scene::EndButton, Late::InAction, 3, "正在更新学习列表 ..."},
        LateAnswerCase{"StudyAreaLookUp", 3, Scene::StudyArea, Late::InLookUp, 4, "正在打开学习课程 ..."},
        LateAnswerCase{"StudyAreaClick", 3, Scene::StudyArea, Late::InAction, 4, "正在打开学习课程 ..."},
        LateAnswerCase{"TaskListLookUp", 4, Scene::TaskList, Late::InLookUp, 5, "正在选择学习课程 ..."},
        LateAnswerCase{"TaskListClick", 4, Scene::TaskList, Late::InAction, 5, "正在选择学习课程 ..."},
        LateAnswerCase{"CourseTable", 5, Scene::Course, Late::InLookUp, 6, "正在加载学习课程 ..."},
        LateAnswerCase{"CourseClick", 5, Scene::Course, Late::InAction, 6, "正在加载学习课程 ..."},
        LateAnswerCase{"CourseNameAfterClick", 5, Scene::Course, Late::AfterAction, 6, "正在加载学习课程 ..."},
        LateAnswerCase{"StartButtonLookUp", 6, Scene::StartButton, Late::InLookUp, 1, "课程学习中 ..."},
        LateAnswerCase{"StartButtonClick", 6, Scene::StartButton, Late::InAction, 1, "课程学习中 ..."},
        LateAnswerCase{"OtherUserLookUp", 7, Scene::OtherUser, Late::InLookUp, 8, "正在检查登录入口 ..."},
        LateAnswerCase{"OtherUserExitClick", 7, Scene::OtherUser, Late::InAction, 8, "正在检查登录入口 ..."},
        LateAnswerCase{"OwnUserLookUp", 7, Scene::OwnUser, Late::InLookUp, 3, nullptr},
        LateAnswerCase{"OwnUserPlanPage", 7, Scene::OwnUser, Late::InAction, 3, nullptr},
        LateAnswerCase{"LoginFormLookUp", 8, Scene::LoginForm, Late::InLookUp, 7, "自动登录中 ..."},
        LateAnswerCase{"LoginFormName", 8, Scene::LoginForm, Late::InAction, 7, "自动登录中 ..."},
        LateAnswerCase{"LoginFormPasswordAndClick", 8, Scene::LoginClick, Late::InAction, 7, "自动登录中 ..."},
        LateAnswerCase{"NoLoginFormLookUp", 8, Scene::NoLoginForm, Late::InLookUp, 8, "正在加载登录页面 ..."},
        LateAnswerCase{"NoLoginFormStartPage", 8, Scene::NoLoginForm, Late::InAction, 8, "正在加载登录页面 ..."}),
    [](const auto& info) { return std::string(info.param.name); });
