#pragma once
// A stand-in for the training platform, in memory. It serves its pages by
// address to a browser of the main window and plays the part of the pages'
// own scripts: a click on one of its links or buttons, or a login, replaces
// the browser's document as the real site would, and the study time of the
// course being studied grows as the test lets seconds pass.
//
// Its pages:
//   root                               start page: the login form, or the box
//                                      of the logged-in user
//   root + NetWorkIndex/MainSelectPlan.aspx
//                                      plan page: the link "课程学习区" (none
//                                      while nobody is logged in)
//   (click) study area                 the link "学习任务单"
//   (click) task list                  (a busy page while BusyTaskLists)
//                                      two tables of its own and a frame with
//                                      two more, the course table (the fifth)
//                                      and a link per course
//   (click on a course's link)         the course: "btnStart"
//   (click on "btnStart")              the course page: "divTotalTimeTip" and
//                                      "btnEnd", which ends the visit and
//                                      opens the plan page
// A page shows "loading" for LoadTicks seconds after it is opened. A loaded
// server (AnswerTicks) carries every click and every address out at once but
// answers so many seconds late: the browser shows the page the action was
// made on meanwhile, and a later action's answer takes the place of the one
// still on its way.

#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MemDom.h"
#include "PageLoad.h"

class TPlatformBrowser;

struct TMemCourse {
    TMemCourse(std::u16string name, int32_t minutes, std::u16string minutesText = {}, bool linked = true)
        : Name(std::move(name)), Minutes(minutes), MinutesText(std::move(minutesText)), Linked(linked)
    {
    }

    std::u16string Name;
    int32_t Minutes = 0;
    // What the table shows for the minutes; empty: Minutes and "分钟".
    std::u16string MinutesText;
    // Whether the task list holds a link to the course.
    bool Linked = true;
};

class TMemPlatform {
public:
    explicit TMemPlatform(std::string rootUrl);

    void AddUser(const std::u16string& name, const std::u16string& password);

    // Opens the page of the address in the browser (about:blank and unknown
    // addresses give an empty page).
    void Navigate(const QString& url);
    // One second of the platform's time.
    void Advance();

    // The browser that shows the platform's pages.
    void Attach(TPlatformBrowser* browser) { browser_ = browser; }
    std::shared_ptr<MemDocument> Page() const { return page_; }

    std::vector<TMemCourse> Courses;
    // The user logged in now; empty: nobody.
    std::u16string LoggedIn;
    // How the site works.
    int LoadTicks = 1;
    int AnswerTicks = 0;
    int TicksPerMinute = 6;
    bool LoginButton = true;  // the login form has its button "BtnLogin_1"
    // A page raises a message box with the text (set by the test: the
    // window's page-message handler).
    std::function<void(const std::u16string& text)> OnPageMessage;
    // Set: every click of the site's links and buttons does what it does,
    // and then its answer comes too late (the call fails with this code).
    HRESULT LateAnswer = S_OK;
    // The next click of the site's element of this id or link text fails
    // with the error, without taking effect (once for each entry).
    std::map<std::u16string, std::exception_ptr> FailingClicks;
    // So many visits of the study task list find the page a busy server
    // sends: no tables, no login box.
    int BusyTaskLists = 0;
    // The scripts a page runs as the browser leaves it (set by the test).
    std::function<void()> OnLeavePage;
    // What happened on the site: "login <name>", "logout <name>",
    // "start <course>", "end <course> <minutes of the visit>".
    QStringList Events;

private:
    std::shared_ptr<MemDocument> StartPage();
    std::shared_ptr<MemDocument> PlanPage();
    std::shared_ptr<MemDocument> StudyArea();
    std::shared_ptr<MemDocument> TaskList();
    std::shared_ptr<MemDocument> CoursePage(size_t course);
    std::shared_ptr<MemDocument> StudyPage(size_t course);
    // What a click of the site's element `target` (its id or link text)
    // runs: the failure the test set for it, else `click`, then the late
    // answer when the test asks for one.
    std::function<void()> Answer(std::u16string target, std::function<void()> click);
    // Answers with the page: shows it, loading at first, now or once the
    // answer's delay has passed.
    void Show(std::shared_ptr<MemDocument> page);
    void Arrive(std::shared_ptr<MemDocument> page);
    void Login(const std::u16string& name, const std::u16string& password);
    int32_t VisitMinutes() const { return studyTicks_ / TicksPerMinute; }

    std::string rootUrl_;
    std::vector<std::pair<std::u16string, std::u16string>> users_;
    TPlatformBrowser* browser_ = nullptr;
    std::shared_ptr<MemDocument> page_;
    int loading_ = 0;
    // The answer on its way, and the seconds until it arrives.
    std::shared_ptr<MemDocument> onItsWay_;
    int answerIn_ = 0;
    // The course being studied, its seconds so far and the time shown.
    int studying_ = -1;
    int studyTicks_ = 0;
    std::shared_ptr<MemElement> timeTip_;
};

// The main window's browser, showing the platform's pages. It knows when a
// page is on its way, as the engine does, and shows the page it replaces as
// loading meanwhile.
class TPlatformBrowser : public TFakeBrowser {
public:
    TPlatformBrowser(TMemPlatform& platform, QWidget* parent) : TFakeBrowser(parent), platform_(platform)
    {
        platform_.Attach(this);
    }
    std::shared_ptr<IDispatch> Document() override { return Load.Shown(TFakeBrowser::Document()); }
    void Navigate(const QString& url) override
    {
        TFakeBrowser::Navigate(url);
        platform_.Navigate(url);
    }

    PageLoad Load;

private:
    TMemPlatform& platform_;
};
