// Step 7 (who is logged in) and step 8 (the login form).

#include "StepsTestSupport.h"

namespace {

const QString StartPage = QString::fromUtf8(PlatformRootUrl);
const QString PlanPage = StartPage + "NetWorkIndex/MainSelectPlan.aspx";

// A page opened a new window: the second tab is the one shown.
void ShowPopupTab(TMainFrm& frm)
{
    TBrowserControl* popup = nullptr;
    bool cancel = true;
    frm.WB1NewWindow2(popup, cancel);
    ASSERT_EQ(frm.Pages->currentIndex(), 1);
}

struct LoginBoxCase {
    const char* name;
    std::u16string shownName;  // the login name label's text
    bool entryLink;            // "HlnkIn" on the page
    const char* typed;         // the user name entered
    bool own;                  // counts as the entered user's login
};

void PrintTo(const LoginBoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginBoxTest : public StepsTest, public ::testing::WithParamInterface<LoginBoxCase> {};

} // namespace

TEST_P(LoginBoxTest, OpensThePlanPageForTheOwnLoginElseLogsOut)
{
    const auto& c = GetParam();
    TMainFrm& frm = Started();
    frm.CbName->setEditText(Q(c.typed));
    auto page = Show(MemDocument::New());
    auto label = page->AddElement(u"span")->Id(u"LblLoginName")->Text(c.shownName);
    if (c.entryLink)
        page->AddLink(u"进入学习")->Id(u"HlnkIn");
    auto exit = page->AddElement(u"input")->Id(u"BtnExit");
    frm.LbLog->setText("before");
    frm.LbCount->setText("  ");
    ShowPopupTab(frm);

    Fire(7);
    if (c.own) {
        EXPECT_EQ(frm.LbName->text(), Q(c.typed)) << "the name as entered";
        EXPECT_EQ(web_->Urls.last(), PlanPage);
        EXPECT_EQ(frm.Pages->currentIndex(), 0) << "opening the plan page shows its tab";
        EXPECT_EQ(EnabledTimers(), QStringList{"TmrUpList"}) << "no wait";
        EXPECT_EQ(Log(), "before");
        EXPECT_EQ(frm.LbCount->text(), "  ");
        EXPECT_EQ(exit->Calls(MemCall::click), 0);
    } else {
        EXPECT_EQ(exit->Calls(MemCall::click), c.entryLink ? 1 : 0);
        if (!c.entryLink) {
            EXPECT_EQ(label->Calls(MemCall::innerText), 0) << "no box, no comparison";
        }
        EXPECT_EQ(frm.LbName->text(), "--");
        EXPECT_EQ(web_->Urls.last(), StartPage);
        EXPECT_EQ(frm.Pages->currentIndex(), 1) << "nothing opened";
        EXPECT_EQ(Log(), Q("正在检查登录入口 ..."));
        EXPECT_TRUE(WaitsFor(8));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginBoxTest,
    ::testing::Values(LoginBoxCase{"SameName", u"zhang", true, "zhang", true},
                      LoginBoxCase{"CaseOfAToZ", u"ZHANG", true, "zhang", true},
                      LoginBoxCase{"ChineseName", u"张三Li", true, "张三LI", true},
                      LoginBoxCase{"AnotherUser", u"li", true, "zhang", false},
                      LoginBoxCase{"LeadingBlank", u" zhang", true, "zhang", false},
                      LoginBoxCase{"TrailingBlank", u"zhang ", true, "zhang", false},
                      LoginBoxCase{"CaseOfFullWidthLetters", u"ＺＨＡＮＧ", true, "ｚｈａｎｇ", false},
                      LoginBoxCase{"NoEntryLink", u"zhang", false, "zhang", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepsTest, AStopWhileThePlanPageOpensIsFinal)
{
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    page->AddElement(u"span")->Id(u"LblLoginName")->Text(u"zhang");
    page->AddLink(u"进入学习")->Id(u"HlnkIn");
    page->AddElement(u"input")->Id(u"BtnExit");
    Site.OnLeavePage = [&] { frm.SbStopClick(); };  // the page raises a message as it is left

    Fire(7);
    EXPECT_EQ(web_->Urls.last(), PlanPage);
    EXPECT_TRUE(EnabledTimers().isEmpty());
}

namespace {

struct LoginFormCase {
    const char* name;
    bool nameField;
    bool passwordField;
    bool button;
};

void PrintTo(const LoginFormCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginFormTest : public StepsTest, public ::testing::WithParamInterface<LoginFormCase> {};

} // namespace

TEST_P(LoginFormTest, FillsAndSubmitsACompleteFormElseReopensTheStartPage)
{
    const auto& c = GetParam();
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    auto nameField = page->AddElement(u"input")->Attr(u"value", u"old name");
    auto passwordField = page->AddElement(u"input")->Attr(u"value", u"old password");
    auto button = page->AddElement(u"input");
    if (c.nameField)
        nameField->Id(u"TxtName");
    if (c.passwordField)
        passwordField->Id(u"TxtPw");
    if (c.button)
        button->Id(u"BtnLogin_1");
    QString lineAtFilling;
    button->OnClick = [&] { lineAtFilling = Log(); };
    const qsizetype opened = web_->Urls.size();
    ShowPopupTab(frm);

    Fire(8);
    const bool complete = c.nameField && c.passwordField && c.button;
    if (complete) {
        EXPECT_EQ(nameField->Attribute(u"value").AsString(), u"zhang");
        EXPECT_EQ(passwordField->Attribute(u"value").AsString(), u"pw-secret");
        EXPECT_EQ(button->Calls(MemCall::click), 1);
        EXPECT_EQ(lineAtFilling, Q("自动登录中 ..."));
        EXPECT_EQ(Log(), Q("自动登录中 ..."));
        EXPECT_EQ(web_->Urls.size(), opened);
        EXPECT_EQ(frm.Pages->currentIndex(), 1) << "nothing opened";
        EXPECT_TRUE(WaitsFor(7));
    } else {
        EXPECT_EQ(nameField->Attribute(u"value").AsString(), u"old name");
        EXPECT_EQ(passwordField->Attribute(u"value").AsString(), u"old password");
        EXPECT_EQ(button->Calls(MemCall::click), 0);
        EXPECT_EQ(Log(), Q("正在加载登录页面 ..."));
        EXPECT_EQ(web_->Urls.size(), opened + 1);
        EXPECT_EQ(web_->Urls.last(), StartPage);
        EXPECT_EQ(frm.Pages->currentIndex(), 0) << "opening the start page shows its tab";
        EXPECT_TRUE(WaitsFor(8));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginFormTest,
                         ::testing::Values(LoginFormCase{"Complete", true, true, true},
                                           LoginFormCase{"NoLoginButton", true, true, false},
                                           LoginFormCase{"NoPasswordField", true, false, true},
                                           LoginFormCase{"NoNameField", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a login form, a page that shows someone logged in goes to step 7,
// which sees who it is; only the whole box counts.
TEST_F(StepsTest, LoginWithoutAFormHandsALoggedInBoxToTheLoginCheck)
{
    const struct {
        const char* name;
        std::vector<std::u16string> ids;
        bool box;
    } cases[] = {
        {"whole box", {u"LblLoginName", u"HlnkIn", u"BtnExit"}, true},
        {"no entry link", {u"LblLoginName", u"BtnExit"}, false},
        {"no login name", {u"HlnkIn", u"BtnExit"}, false},
        {"no exit button", {u"LblLoginName", u"HlnkIn"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMainFrm& frm = Started();
        auto page = Show(MemDocument::New());
        for (const auto& id : c.ids)
            page->AddElement(u"span")->Id(id)->Text(u"zhang");
        const qsizetype opened = web_->Urls.size();

        Fire(8);
        EXPECT_TRUE(Errors.isEmpty());
        if (c.box) {
            EXPECT_EQ(Log(), Q("正在检查登录入口 ..."));
            EXPECT_EQ(web_->Urls.size(), opened) << "the start page is not opened again";
            EXPECT_TRUE(WaitsFor(7));
        } else {
            EXPECT_EQ(Log(), Q("正在加载登录页面 ..."));
            EXPECT_EQ(web_->Urls.value(opened), StartPage);
            EXPECT_TRUE(WaitsFor(8));
        }
        frm.SbStopClick();
    }
}

TEST_F(StepsTest, LoginShowsItsLineBeforeFillingTheForm)
{
    TMainFrm& frm = Started();
    auto page = Show(MemDocument::New());
    auto nameField = page->AddElement(u"input")->Id(u"TxtName");
    auto passwordField = page->AddElement(u"input")->Id(u"TxtPw");
    auto button = page->AddElement(u"input")->Id(u"BtnLogin_1");
    nameField->FailOn(MemCall::setAttribute, E_FAIL);

    Fire(8);
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(Errors.join(' ').contains("pw-secret"));
    EXPECT_EQ(Log(), Q("自动登录中 ..."));
    EXPECT_EQ(passwordField->Calls(MemCall::setAttribute), 0);
    EXPECT_EQ(button->Calls(MemCall::click), 0);
    EXPECT_TRUE(EnabledTimers().isEmpty()) << "halted";
    EXPECT_TRUE(frm.RunActive());
}
