/*
 * Builds each page as a fresh MemDocument whose links and buttons run closures made by Answer: the
 * test's planned failure, else the page's action, then the late-answer error. Actions and Navigate
 * pass the new page to Show, which either delivers it at once through Arrive or holds it in
 * onItsWay_ for AnswerTicks seconds, where a newer page replaces it. Advance is the clock: it
 * delivers the held page, ends the loading state and counts study seconds. studying_, studyTicks_
 * and timeTip_ are shared by the start click, the end click and Advance.
 */
#include "MemPlatform.h"

namespace {

// Appended straight to the root string, with no separator added, to form the plan page's address.
const std::u16string PlanPath = u"NetWorkIndex/MainSelectPlan.aspx";

std::u16string Wide(const QString& text)
{
    return text.toStdU16String();
}

QString Narrow(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// A missing or non-string value attribute reads as an empty string.
std::u16string ValueOf(const std::shared_ptr<MemElement>& field)
{
    const Variant value = field->Attribute(u"value");
    return value.Type() == VarType::String ? value.AsString() : std::u16string();
}

// For 3 minutes this gives " 本次已学总时间： 3 分钟", with spaces around the number.
std::u16string TimeTipText(int32_t minutes)
{
    return u" 本次已学总时间： " + Wide(QString::number(minutes)) + u" 分钟";
}

} // namespace

TMemPlatform::TMemPlatform(std::string rootUrl) : rootUrl_(std::move(rootUrl))
{
}

void TMemPlatform::AddUser(const std::u16string& name, const std::u16string& password)
{
    users_.emplace_back(name, password);
}

void TMemPlatform::Navigate(const QString& url)
{
    // The leave scripts run before the address is looked at, so they run even for an address that
    // yields an empty page.
    if (OnLeavePage)
        OnLeavePage();
    const QString root = QString::fromStdString(rootUrl_);
    if (url == root)
        Show(StartPage());
    else if (url == root + Narrow(PlanPath))
        Show(PlanPage());
    else
        Show(MemDocument::New());
}

void TMemPlatform::Advance()
{
    // With AnswerTicks 3 the held page arrives on the third call. Arrive then sets loading_ to
    // LoadTicks, and the next check already counts this second: with LoadTicks 1 the page arrives
    // and completes in the same call.
    if (onItsWay_ && --answerIn_ == 0)
        Arrive(std::move(onItsWay_));
    if (loading_ > 0 && --loading_ == 0)
        page_->SetReadyState(u"complete");
    // The tip belongs to the study page even while that page is still on its way, so its text
    // changes before it is shown.
    if (studying_ >= 0) {
        ++studyTicks_;
        // At 6 ticks per minute, 13 ticks show 2 minutes; the leftover second is dropped.
        timeTip_->Text(TimeTipText(VisitMinutes()));
    }
}

std::function<void()> TMemPlatform::Answer(std::u16string target, std::function<void()> click)
{
    return [this, target, click] {
        // The entry is erased before rethrowing, so each planned failure fires once and `click`
        // never runs for it.
        if (const auto failing = FailingClicks.find(target); failing != FailingClicks.end()) {
            const std::exception_ptr error = failing->second;
            FailingClicks.erase(failing);
            std::rethrow_exception(error);
        }
        // The action takes effect first and only then does the late code throw, so the caller sees
        // an error for a click that worked.
        click();
        if (LateAnswer != S_OK)
            throw OleSysError(LateAnswer);
    };
}

void TMemPlatform::Show(std::shared_ptr<MemDocument> page)
{
    if (AnswerTicks <= 0) {
        Arrive(std::move(page));
        return;
    }
    onItsWay_ = std::move(page);
    answerIn_ = AnswerTicks;
    // Arrive calls Load.Ended whether or not Started was called, including for pages shown at
    // once.
    if (browser_)
        browser_->Load.Started();
}

void TMemPlatform::Arrive(std::shared_ptr<MemDocument> page)
{
    if (browser_)
        browser_->Load.Ended();
    page_ = std::move(page);
    // With LoadTicks 0 the ready state stays as the new document has it.
    loading_ = LoadTicks;
    if (loading_ > 0)
        page_->SetReadyState(u"loading");
    // The browser gets the page only after its ready state is set.
    if (browser_)
        browser_->Doc = page_;
}

void TMemPlatform::Login(const std::u16string& name, const std::u16string& password)
{
    // Only the first entry with the name is checked; a wrong password shows the message and leaves
    // the page as it is.
    for (const auto& [user, secret] : users_) {
        if (user != name)
            continue;
        if (secret != password) {
            if (OnPageMessage)
                OnPageMessage(u"密码错误！");
            return;
        }
        // LoggedIn is set before StartPage runs, so the new page shows the user box and not the
        // form.
        LoggedIn = name;
        Events << "login " + Narrow(name);
        Show(StartPage());
        return;
    }
    if (OnPageMessage)
        OnPageMessage(u"用户名不存在！");
}

std::shared_ptr<MemDocument> TMemPlatform::StartPage()
{
    auto page = MemDocument::New();
    page->AddElement(u"div")->Text(u"教师网络研修平台");
    if (LoggedIn.empty()) {
        auto name = page->AddElement(u"input")->Id(u"TxtName");
        auto password = page->AddElement(u"input")->Id(u"TxtPw");
        if (LoginButton) {
            auto button = page->AddElement(u"input")->Id(u"BtnLogin_1");
            // The fields' values are read when the button is clicked, not when the page is built.
            button->OnClick = Answer(u"BtnLogin_1", [this, name, password] { Login(ValueOf(name), ValueOf(password)); });
        }
        return page;
    }
    page->AddElement(u"span")->Id(u"LblLoginName")->Text(LoggedIn);
    page->AddLink(u"进入学习")->Id(u"HlnkIn");
    auto exit = page->AddElement(u"input")->Id(u"BtnExit");
    exit->OnClick = Answer(u"BtnExit", [this] {
        Events << "logout " + Narrow(LoggedIn);
        LoggedIn.clear();
        Show(StartPage());
    });
    return page;
}

std::shared_ptr<MemDocument> TMemPlatform::PlanPage()
{
    auto page = MemDocument::New();
    if (LoggedIn.empty()) {
        page->AddElement(u"div")->Text(u"请先登录");
        return page;
    }
    page->AddLink(u"个人信息");
    page->AddLink(u"课程学习区")->OnClick = Answer(u"课程学习区", [this] { Show(StudyArea()); });
    return page;
}

std::shared_ptr<MemDocument> TMemPlatform::StudyArea()
{
    auto page = MemDocument::New();
    page->AddLink(u"学习任务单")->OnClick = Answer(u"学习任务单", [this] { Show(TaskList()); });
    return page;
}

std::shared_ptr<MemDocument> TMemPlatform::TaskList()
{
    auto page = MemDocument::New();
    // Each visit while the count is positive uses up one busy page.
    if (BusyTaskLists > 0) {
        --BusyTaskLists;
        page->AddElement(u"div")->Text(u"系统繁忙，请稍后再试。");
        return page;
    }
    page->AddTable({{u"教师网络研修平台"}});
    page->AddTable({{u"首页", u"学习任务单"}});
    auto list = MemDocument::New();
    list->AddTable({{u"2024年度培训计划"}});
    list->AddTable({{u"课程", u"学时"}});
    std::vector<std::vector<std::u16string>> rows = {{u"课程名称", u"要求学时", u"已学学时"}};
    for (const auto& course : Courses) {
        // For Minutes 3 and an empty MinutesText the cell reads "3 分钟".
        const std::u16string minutes =
            course.MinutesText.empty() ? Wide(QString::number(course.Minutes)) + u" 分钟" : course.MinutesText;
        rows.push_back({course.Name, u"300分钟", minutes});
    }
    list->AddTable(rows);
    // The closure captures the index, so it relies on Courses keeping its order. A course with
    // Linked false still has its row but gets no link.
    for (size_t i = 0; i < Courses.size(); ++i)
        if (Courses[i].Linked)
            list->AddLink(Courses[i].Name)->OnClick = Answer(Courses[i].Name, [this, i] { Show(CoursePage(i)); });
    page->AddFrame(list);
    return page;
}

std::shared_ptr<MemDocument> TMemPlatform::CoursePage(size_t course)
{
    auto page = MemDocument::New();
    page->AddElement(u"h1")->Text(Courses[course].Name);
    page->AddElement(u"input")->Id(u"btnStart")->OnClick = Answer(u"btnStart", [this, course] {
        Events << "start " + Narrow(Courses[course].Name);
        // Counting starts only after Show, so with a slow answer the visit's seconds run while the
        // study page is still on its way.
        Show(StudyPage(course));
        studying_ = static_cast<int>(course);
        studyTicks_ = 0;
    });
    return page;
}

std::shared_ptr<MemDocument> TMemPlatform::StudyPage(size_t course)
{
    auto page = MemDocument::New();
    page->AddElement(u"h1")->Text(Courses[course].Name);
    timeTip_ = page->AddElement(u"div")->Id(u"divTotalTimeTip")->Text(TimeTipText(0));
    page->AddElement(u"input")->Id(u"btnEnd")->OnClick = Answer(u"btnEnd", [this, course] {
        // The visit's whole minutes are added before studying_ is cleared and the tip is dropped,
        // so Advance stops counting before the plan page is shown.
        Courses[course].Minutes += VisitMinutes();
        Events << "end " + Narrow(Courses[course].Name) + " " + QString::number(VisitMinutes());
        studying_ = -1;
        timeTip_.reset();
        Show(PlanPage());
    });
    return page;
}
